/*
 * Puts decide_navigation() behind two signals of the web view, one for policy decisions and one
 * for requests to create a view. Both handlers share one Policy stored on the view. An address
 * meant for the browser is first refused here and then passed to the open_url handler.
 */
#include "host/operations/navigation_policy_webkit.h"

#include <string>

#include <webkit2/webkit2.h>

#include "host/operations/navigation_policy.h"
#include "host/operations/operation_table.h"

namespace nb {
namespace {

struct Policy {
  const OperationTable& operations;
  std::string app_origin;
};

std::string request_url(WebKitNavigationAction* action) {
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

void open_in_browser(const Policy& policy, const std::string& url) {
  // Uses handler() instead of callable(), since this is the host's own call. Without an open_url
  // handler nothing happens, and the outcome is dropped.
  if (const auto* open_url = policy.operations.handler("open_url"))
    (*open_url)(json{{"url", url}}, CallContext{"main", policy.app_origin + "/", {}},
                Reply([](Outcome<json>) {}));
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Responses (content types, downloads) keep WebKit's own handling: what
  // may load at all was settled when the navigation was decided.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& policy = *static_cast<Policy*>(data);
  // Only navigation and new-window decisions get this far, and both are navigation policy
  // decisions, so the cast holds.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string url = request_url(action);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const NavigationVerdict verdict = decide_navigation(url, new_window, policy.app_origin);
  if (verdict == NavigationVerdict::Load) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  if (verdict == NavigationVerdict::OpenInBrowser) open_in_browser(policy, url);
  return TRUE;
}

// window.open() asks for a web view directly, without a new-window decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  const auto& policy = *static_cast<Policy*>(data);
  const std::string url = request_url(action);
  if (decide_navigation(url, true, policy.app_origin) == NavigationVerdict::OpenInBrowser)
    open_in_browser(policy, url);
  // Null tells WebKit that no view was made, whatever the verdict.
  return nullptr;
}

}  // namespace

void attach_navigation_policy(WebKitWebView* view, const OperationTable& operations) {
  // The view owns the Policy and deletes it through the callback below. Attach once per view:
  // setting the same data key again would free the first Policy while its signal handlers still
  // point to it.
  auto* policy = new Policy{operations, operations.permissions().app_origin};
  g_object_set_data_full(G_OBJECT(view), "nb-navigation-policy", policy,
                         +[](gpointer data) { delete static_cast<Policy*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), policy);
  g_signal_connect(view, "create", G_CALLBACK(on_create), policy);
  // Without a drop site GTK never offers a drag to the view.
  gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace nb
