#pragma once

#include <webkit2/webkit2.h>

namespace nb {

// Makes a web view in `context`, with `scripts` as its user content manager
// when given. Every web view of the program and of its tests is made here: WebKit leaves a few small blocks behind, referring to
// each other, when a view is finalized, and the sanitizer run's leak
// suppressions (tests/sanitize/lsan.supp) find them by this frame.
WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* scripts = nullptr);

}  // namespace nb
