// Installs the bridge into the application: the window operations, the
// per-run key and a web-view hook that checks every operation has its handler
// and attaches the bridge and the navigation policy to the window's web view
// before it loads the page.
#include "host/operations/page_bridge.h"

#include <stdexcept>

#include "host/operations/dispatcher.h"
#include "host/operations/navigation_policy_webkit.h"
#include "host/operations/operation_table.h"
#include "host/operations/page_bridge_webkit.h"
#include "host/operations/window_operations.h"
#include "host/shell/app.h"

namespace nb {

void install_page_bridge(App& app, OperationTable& operations) {
  App* a = &app;
  register_window_operations(operations, [a](std::string_view label) { return a->window(label); });
  app.add_web_view_hook([key = make_bridge_key(), &operations](App&, WebKitWebView* view) {
    // Every service has registered its handlers by now.
    if (auto missing = operations.without_handler(); !missing.empty())
      throw std::logic_error("no handler for the operation " + std::string(missing.front()));
    // The program has one web view, in the window "main".
    attach_page_bridge(view, BridgeSetup{&operations, "main", key});
    attach_navigation_policy(view, operations);
  });
}

}  // namespace nb
