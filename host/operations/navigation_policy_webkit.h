// Holds a WebKit web view to our own page (navigation_policy.h): every
// navigation and new-window request is decided there, and nothing can be
// dropped on the view (the page takes no drops, and WebKit would load a
// dropped link or file).
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace nb {

// `open_in_browser` receives the web addresses of refused new-window requests.
// Call before the web view loads its first page.
void attach_navigation_policy(WebKitWebView* view, std::string app_origin,
                              std::function<void(const std::string& url)> open_in_browser);

}  // namespace nb
