// What the web view may show: only our own page. Any other navigation, in
// the top frame or in a frame, is refused, so a foreign page can never stand
// in the bar's frameless, always-on-top window and no frame but ours can
// reach the bridge. No new web view is ever made; a web address that asks
// for one goes to the browser through open_url instead. Portable.
#pragma once

#include <string_view>

namespace nb {

enum class NavigationVerdict {
  Load,            // our own page
  Refuse,          // stays where it is, nothing is loaded
  OpenInBrowser,   // refused here, handed to open_url (and its allow-list)
};

// `new_window`: the navigation asks for a window of its own (target "_blank",
// window.open) rather than for the frame it starts in.
NavigationVerdict decide_navigation(std::string_view url, bool new_window, std::string_view app_origin);

}  // namespace nb
