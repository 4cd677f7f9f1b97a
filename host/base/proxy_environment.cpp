#include "host/base/proxy_environment.h"

#include <cstdlib>
#include <optional>

namespace nb {
namespace {

constexpr auto kProxyUriFlags = GUriFlags(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED);

// Only a null from `lookup` moves on to the next name; a variable set to empty text is returned
// and ends the search.
std::optional<std::string> first_set(const EnvironmentLookup& lookup,
                                     std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (const char* value = lookup(name)) return std::string(value);
  return std::nullopt;
}

std::string full_proxy_url(std::string value) {
  if (value.empty()) return value;
  if (value.find("://") == std::string::npos) value = "http://" + value;
  GUri* uri = g_uri_parse(value.c_str(), kProxyUriFlags, nullptr);
  if (!uri) return value;
  std::string scheme = g_uri_get_scheme(uri);
  if (scheme == "socks5h") scheme = "socks5";
  int port = g_uri_get_port(uri);
  if (port <= 0) port = scheme == "https" ? 443 : 1080;
  char* text = g_uri_join_with_user(kProxyUriFlags, scheme.c_str(),
                                    g_uri_get_user(uri), g_uri_get_password(uri), nullptr,
                                    g_uri_get_host(uri), port, "", nullptr, nullptr);
  g_uri_unref(uri);
  std::string out = text;
  g_free(text);
  return out;
}

// A no_proxy entry as GSimpleProxyResolver takes it, or nothing when libcurl
// would never match it (a port, a lone "*").
std::optional<std::string> exempt_entry(std::string entry) {
  while (!entry.empty() && entry.back() == '.') entry.pop_back();
  while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
  if (entry.empty() || entry == "*") return std::nullopt;
  const std::string address = entry.substr(0, entry.find('/'));
  if (g_hostname_is_ip_address(address.c_str())) return entry;
  if (entry.find_first_of(":/*") != std::string::npos) return std::nullopt;
  return entry;
}

}  // namespace

EnvironmentProxies environment_proxies(const EnvironmentLookup& lookup) {
  const std::optional<std::string> all = first_set(lookup, {"all_proxy", "ALL_PROXY"});
  const std::optional<std::string> http = first_set(lookup, {"http_proxy"});
  const std::optional<std::string> https = first_set(lookup, {"https_proxy", "HTTPS_PROXY"});
  const std::string no_proxy = first_set(lookup, {"no_proxy", "NO_PROXY"}).value_or("");

  EnvironmentProxies out;
  if (no_proxy == "*") return out;
  // The fallback applies only to an unset variable, so an empty http_proxy keeps http direct even
  // when all_proxy is set.
  out.http = full_proxy_url(http.value_or(all.value_or("")));
  out.https = full_proxy_url(https.value_or(all.value_or("")));
  std::string entry;
  // The added comma flushes the last entry; the empty pieces between adjacent separators are
  // discarded by exempt_entry.
  for (char c : no_proxy + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (auto e = exempt_entry(entry)) out.exempt.push_back(*e);
      entry.clear();
    } else {
      entry += c;
    }
  }
  return out;
}

EnvironmentProxies environment_proxies() {
  return environment_proxies([](const char* name) { return std::getenv(name); });
}

GObjectPtr<GProxyResolver> proxy_resolver_for(const EnvironmentProxies& proxies) {
  std::vector<const char*> exempt;
  for (const auto& e : proxies.exempt) exempt.push_back(e.c_str());
  // GLib expects a null-terminated array.
  exempt.push_back(nullptr);
  GProxyResolver* resolver = g_simple_proxy_resolver_new(nullptr, const_cast<char**>(exempt.data()));
  auto* simple = G_SIMPLE_PROXY_RESOLVER(resolver);
  g_simple_proxy_resolver_set_uri_proxy(simple, "http",
                                        proxies.http.empty() ? "direct://" : proxies.http.c_str());
  g_simple_proxy_resolver_set_uri_proxy(simple, "https",
                                        proxies.https.empty() ? "direct://" : proxies.https.c_str());
  return GObjectPtr<GProxyResolver>(resolver);
}

}  // namespace nb
