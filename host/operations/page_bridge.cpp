// Installs the bridge into the application: the window operations, the
// per-run key and a web-view hook that attaches the bridge to the window's
// web view before it loads the page.
#include "host/operations/page_bridge.h"

#include "host/operations/dispatcher.h"
#include "host/operations/page_bridge_webkit.h"
#include "host/operations/window_operations.h"
#include "host/shell/app.h"
#include "host/startup/app_context.h"

namespace nb {

void install_page_bridge(App& app) {
  App* a = &app;
  register_window_operations(app.operations(), [a](std::string_view label) { return a->window(label); });
  app.add_web_view_hook([key = make_bridge_key()](App& app, WebKitWebView* view) {
    // The program has one web view, in the window "main".
    attach_page_bridge(view, BridgeSetup{&app.operations(), &app.context().permissions, "main", key});
  });
}

}  // namespace nb
