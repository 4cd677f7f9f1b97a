// Shows or hides the main window (the tray icon's left click).
#pragma once

namespace nb {

class App;

void toggle_window(App& app);
// Shows and focuses "main" if present (menu "show", second launch).
void show_and_focus_main(App& app);

}  // namespace nb
