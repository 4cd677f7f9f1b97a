#include "host/operations/navigation_policy_webkit.h"

#include <webkit2/webkit2.h>

#include "host/operations/navigation_policy.h"

namespace nb {
namespace {

struct Policy {
  std::string app_origin;
  std::function<void(const std::string&)> open_in_browser;
};

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Responses (content types, downloads) keep WebKit's own handling: what
  // may load at all was settled when the navigation was decided.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  const auto& policy = *static_cast<Policy*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  switch (decide_navigation(url, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, policy.app_origin)) {
    case NavigationVerdict::Load:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::OpenInBrowser:
      webkit_policy_decision_ignore(decision);
      if (policy.open_in_browser) policy.open_in_browser(url);
      break;
    case NavigationVerdict::Refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

}  // namespace

void attach_navigation_policy(WebKitWebView* view, std::string app_origin,
                              std::function<void(const std::string& url)> open_in_browser) {
  auto* policy = new Policy{std::move(app_origin), std::move(open_in_browser)};
  g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), policy,
                        +[](gpointer data, GClosure*) { delete static_cast<Policy*>(data); },
                        GConnectFlags(0));
  // Without a drop site GTK never offers a drag to the view.
  gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace nb
