/*
 * Maps a route onto GLib's simple resolver: null for a direct route, otherwise the fallback proxy
 * and exempt hosts, with the http and https proxies taking precedence for their own scheme.
 */
#include "host/services/http/proxy_resolver.h"

#include <vector>

namespace nb::http {

GObjectPtr<GProxyResolver> proxy_resolver_for(const ProxyRoute& route) {
  if (route.direct()) return {};
  std::vector<const char*> exempt;
  for (const auto& host : route.exempt) exempt.push_back(host.c_str());
  // The list must end in null; GLib copies it, so the borrowed pointers need last only until the
  // resolver is made.
  exempt.push_back(nullptr);
  GObjectPtr<GProxyResolver> resolver(g_simple_proxy_resolver_new(
      route.fallback.empty() ? nullptr : route.fallback.c_str(), const_cast<gchar**>(exempt.data())));
  auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver.get());
  if (!route.http.empty()) g_simple_proxy_resolver_set_uri_proxy(simple, "http", route.http.c_str());
  if (!route.https.empty()) g_simple_proxy_resolver_set_uri_proxy(simple, "https", route.https.c_str());
  return resolver;
}

}  // namespace nb::http
