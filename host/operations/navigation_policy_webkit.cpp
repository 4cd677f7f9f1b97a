#include "host/operations/navigation_policy_webkit.h"

#include <webkit2/webkit2.h>

#include "host/operations/navigation_policy.h"

namespace nb {
namespace {

struct Policy {
  std::string app_origin;
  std::function<void(const std::string&)> open_in_browser;
};

void open_if_web_address(const Policy& policy, WebKitNavigationAction* action) {
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  if (decide_navigation(url, true, policy.app_origin) == NavigationVerdict::OpenInBrowser && policy.open_in_browser)
    policy.open_in_browser(url);
}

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
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (decide_navigation(url, new_window, policy.app_origin) == NavigationVerdict::Load) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
    if (new_window) open_if_web_address(policy, action);
  }
  return TRUE;
}

// window.open() asks for a web view directly, without a new-window decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  open_if_web_address(*static_cast<Policy*>(data), action);
  return nullptr;
}

}  // namespace

void attach_navigation_policy(WebKitWebView* view, std::string app_origin,
                              std::function<void(const std::string& url)> open_in_browser) {
  auto* policy = new Policy{std::move(app_origin), std::move(open_in_browser)};
  g_object_set_data_full(G_OBJECT(view), "nb-navigation-policy", policy,
                         +[](gpointer data) { delete static_cast<Policy*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), policy);
  g_signal_connect(view, "create", G_CALLBACK(on_create), policy);
  // Without a drop site GTK never offers a drag to the view.
  gtk_drag_dest_unset(GTK_WIDGET(view));
}

}  // namespace nb
