// Showing and hiding the main window from the tray, the menu and a second launch.
#include "host/window_tray/toggle_window.h"

#include "host/shell/app.h"

namespace nb {

void toggle_window(App& app) {
  Window* main = app.window("main");
  if (!main) return;
  if (main->is_visible()) {
    main->hide();
  } else {
    main->show();
    main->focus();
  }
}

void show_and_focus_main(App& app) {
  Window* main = app.window("main");
  if (!main) return;
  main->show();
  main->focus();
}

}  // namespace nb
