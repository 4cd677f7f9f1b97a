// Holds a WebKit web view to our own page (navigation_policy.h): every
// navigation and new-window request is decided there, and nothing can be
// dropped on the view (the page takes no drops, and WebKit would load a
// dropped link or file).
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace nb {

class OperationTable;

// The page is the one of `operations`' permission set. A refused new-window
// request for a web address goes where a link the player follows goes: to
// the table's open_url, within the opener allow-list. `operations` must
// outlive the view. Call before the web view loads its first page.
void attach_navigation_policy(WebKitWebView* view, const OperationTable& operations);

}  // namespace nb
