// The main window on GTK 3: an undecorated, transparent, keep-above window
// holding the page's web view, with its width pinned by geometry hints.
#pragma once

#include <memory>

#include "host/shell/app.h"

namespace nb {

// Builds, shows and focuses the window described by `spec` around `view`
// (which it takes over). Window events go to app.dispatch_window_event.
std::unique_ptr<Window> create_main_window_gtk(App& app, const MainWindowSpec& spec,
                                               WebKitWebView* view);

}  // namespace nb
