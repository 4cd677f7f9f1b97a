#include "host/services/http/proxy_resolver_gio.h"

#include <string>
#include <vector>

#include "host/base/http_uri.h"

namespace nb::http {

namespace {

// GIO tunnels through an https proxy itself and sends the CONNECT with the
// credentials of the proxy's URL, so the page's basic authentication goes
// into it. http proxies get theirs from the session (http_session).
std::string with_page_credentials(const std::string& proxy, const ProxyRoute& route) {
  if (!route.username || !g_str_has_prefix(proxy.c_str(), "https://")) return proxy;
  UriPtr uri(g_uri_parse(proxy.c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri) return proxy;
  GCharPtr joined(g_uri_join_with_user(G_URI_FLAGS_HAS_PASSWORD, "https", route.username->c_str(),
                                       route.password.value_or("").c_str(), nullptr, g_uri_get_host(uri.get()),
                                       g_uri_get_port(uri.get()), "", nullptr, nullptr));
  return joined ? std::string(joined.get()) : proxy;
}

}  // namespace

GObjectPtr<GProxyResolver> proxy_resolver_for(const ProxyRoute& route) {
  if (route.direct()) return {};
  std::vector<const char*> exempt;
  for (const auto& host : route.exempt) exempt.push_back(host.c_str());
  exempt.push_back(nullptr);
  const std::string fallback = with_page_credentials(route.fallback, route);
  GObjectPtr<GProxyResolver> resolver(g_simple_proxy_resolver_new(
      fallback.empty() ? nullptr : fallback.c_str(), const_cast<gchar**>(exempt.data())));
  auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver.get());
  if (!route.http.empty()) g_simple_proxy_resolver_set_uri_proxy(simple, "http", route.http.c_str());
  if (!route.https.empty()) g_simple_proxy_resolver_set_uri_proxy(simple, "https", route.https.c_str());
  return resolver;
}

}  // namespace nb::http
