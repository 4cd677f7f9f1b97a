// Attaches the call bridge to one WebKit web view: the "nebulark" script
// message handler with replies, and the scripts injected into every load of
// our own page (bridge global, Notification, drag regions, link rule).
#pragma once

#include <string>

#include "host/operations/operation_table.h"

typedef struct _WebKitWebView WebKitWebView;

namespace nb {

struct BridgeSetup {
  const OperationTable* operations = nullptr;  // must outlive the web view
  std::string window_label = "main";
  std::string key;  // the per-run key (make_bridge_key)
};

// Call before the web view loads its first page. The bridge lives as long as
// the web view.
void attach_page_bridge(WebKitWebView* view, const BridgeSetup& setup);

}  // namespace nb
