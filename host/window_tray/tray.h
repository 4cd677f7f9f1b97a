// The tray icon "nb-tray" with its menu ("Show Nebulark", "Quit").
#pragma once

#include <memory>

#include "host/shell/app.h"

namespace nb {

// Creates the tray icon from the context's default window icon. Throws
// std::runtime_error when the menu or the icon cannot be created.
std::unique_ptr<Tray> create_tray(App& app);

}  // namespace nb
