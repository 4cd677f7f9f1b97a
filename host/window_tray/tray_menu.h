// The tray icon's menu: its items in display order, shared by the D-Bus menu
// and the XEmbed fallback menu so both offer exactly the same entries.
#pragma once

#include <span>
#include <string_view>

namespace nb {

struct TrayMenuItem {
  std::string_view id;
  std::string_view text;
  bool enabled;
};

inline constexpr TrayMenuItem kTrayMenu[] = {
    {"show", "Show Nebulark", true},
    {"quit", "Quit", true},
};

inline std::span<const TrayMenuItem> tray_menu() { return kTrayMenu; }

}  // namespace nb
