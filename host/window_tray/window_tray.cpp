// Placeholders until the window and the tray land.
#include "host/window_tray/toggle_window.h"
#include "host/window_tray/tray.h"

namespace nb {

void toggle_window(App&) {}
void show_and_focus_main(App&) {}
std::unique_ptr<Tray> create_tray(App&) { return nullptr; }

}  // namespace nb
