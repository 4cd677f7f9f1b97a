// Installs the bridge into the application: the window operations, the
// per-run key and a web-view hook that attaches the bridge and the
// navigation policy to the window's web view before it loads the page.
#include "host/operations/page_bridge.h"

#include "host/operations/dispatcher.h"
#include "host/operations/navigation_policy_webkit.h"
#include "host/operations/page_bridge_webkit.h"
#include "host/operations/window_operations.h"
#include "host/shell/app.h"
#include "host/operations/permission_set.h"

namespace nb {

void install_page_bridge(App& app, const PermissionSet& permissions) {
  App* a = &app;
  register_window_operations(app.operations(), [a](std::string_view label) { return a->window(label); });
  app.add_web_view_hook([key = make_bridge_key(), &permissions](App& app, WebKitWebView* view) {
    // The program has one web view, in the window "main".
    attach_page_bridge(view, BridgeSetup{&app.operations(), &permissions, "main", key});
    // A web address that asked for a window of its own goes where a link
    // the player follows goes: to open_url, within the opener allow-list.
    const std::string origin = permissions.app_origin;
    attach_navigation_policy(view, origin, [&app, origin](const std::string& url) {
      if (const auto* open_url = app.operations().find("open_url")) {
        open_url->handler(json{{"url", url}}, CallContext{"main", origin + "/", {}}, Reply([](Outcome<json>) {}));
      }
    });
  });
}

}  // namespace nb
