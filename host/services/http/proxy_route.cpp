/*
 * Builds the proxy route of a request, either from the page's proxy setting or from environment
 * variables read through a callback. Both builders fill in the proxies first and finish with
 * apply_exceptions, which may wipe the whole route. The rest is string work on proxy URLs and
 * comma-separated lists, with no state kept between calls.
 */
#include "host/services/http/proxy_route.h"

#include "host/base/split.h"
#include "host/services/http/header_rules.h"

namespace nb::http {
namespace {

// The first name with non-empty text wins, lower case before upper. An empty variable counts as
// unset, so an empty https_proxy still lets HTTPS_PROXY decide. A null name is skipped.
std::string variable(const Environment& environment, const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    if (!name) continue;
    const char* value = environment(name);
    if (value && *value) return value;
  }
  return "";
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> split_list(std::string_view list) {
  std::vector<std::string> entries;
  for (auto piece : split_at(list, ',')) {
    std::string entry = trimmed(piece);
    if (!entry.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

// "*" among the exceptions sends everything direct.
void apply_exceptions(ProxyRoute& route, std::vector<std::string> exempt) {
  for (const auto& entry : exempt) {
    if (entry == "*") {
      // Proxies and credentials go together, so this must run after they are set: whatever a
      // caller filled in later would survive the "*".
      route = ProxyRoute{};
      return;
    }
  }
  route.exempt = std::move(exempt);
}

}  // namespace

std::string ProxyRoute::key() const {
  // The credentials are part of the key, so two logins at the same proxy do not share connections.
  // The order of the exceptions counts too: "a,b" and "b,a" give different keys.
  std::string key = http + '\n' + https + '\n' + fallback + '\n';
  for (const auto& entry : exempt) key += entry + ',';
  if (username) key += '\n' + *username + '\n' + password.value_or("");
  return key;
}

std::string normalize_proxy_url(std::string url) {
  url = trimmed(url);
  if (url.empty()) return url;
  auto sep = url.find("://");
  if (sep == std::string::npos) {
    url = "http://" + url;
    // The scheme just added, "http", is four characters long.
    sep = 4;
  }
  std::string scheme = ascii_lower(url.substr(0, sep));
  if (scheme == "socks5h") scheme = "socks5";  // GLib's SOCKS5 always lets the proxy resolve names
  url = scheme + url.substr(sep);
  sep = scheme.size();
  const std::size_t authority_at = sep + 3;
  std::size_t authority_end = url.find_first_of("/?#", authority_at);
  if (authority_end == std::string::npos) authority_end = url.size();
  std::string_view authority(url.data() + authority_at, authority_end - authority_at);
  // The user info goes first, so that the colon in "user:pass@host" is not taken for the start of
  // a port. The last '@' is the one that counts, as a password may contain others.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view after_host = authority;
  // An IPv6 address has colons of its own inside the brackets, so a port is looked for only after
  // the ']'.
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    after_host = close == std::string_view::npos ? std::string_view() : authority.substr(close + 1);
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    after_host = authority.substr(colon);
  } else {
    after_host = {};
  }
  if (!after_host.starts_with(':') || after_host.size() == 1) {
    std::string port = scheme == "https" ? "443" : "1080";
    url.insert(authority_end, after_host == ":" ? port : ":" + port);
  }
  return url;
}

ProxyRoute environment_proxy_route(const Environment& environment) {
  ProxyRoute route;
  // Never HTTP_PROXY: a CGI program gets that one from the request's Proxy header.
  route.http = normalize_proxy_url(variable(environment, "http_proxy", nullptr));
  route.https = normalize_proxy_url(variable(environment, "https_proxy", "HTTPS_PROXY"));
  route.fallback = normalize_proxy_url(variable(environment, "all_proxy", "ALL_PROXY"));
  apply_exceptions(route, split_list(variable(environment, "no_proxy", "NO_PROXY")));
  return route;
}

ProxyRoute page_proxy_route(const ProxySetting& proxy, const Environment& environment) {
  ProxyRoute route;
  // The URL passed the allow-list as parsed there; the proxy is reached at
  // that host and port (the scheme's default port when it names none).
  if (auto parsed = parse_request_url(proxy.url)) {
    // The default for http here is 80, not the 1080 that normalize_proxy_url gives. The URL is
    // rebuilt from scheme, host and port alone, so a path or user info in the page's text is left
    // out.
    std::string port = !parsed->port.empty() ? parsed->port : parsed->scheme == "https" ? "443" : "80";
    route.fallback = parsed->scheme + "://" + parsed->host + ":" + port;
  } else {
    route.fallback = normalize_proxy_url(proxy.url);
  }
  route.username = proxy.username;
  route.password = proxy.password;
  // If the page has a list but none of it lies within the environment's, the result is empty and
  // no host is exempt; the environment's own entries do not come back.
  const std::string environment_exempt = variable(environment, "no_proxy", "NO_PROXY");
  apply_exceptions(route, split_list(proxy.no_proxy ? no_proxy_within(*proxy.no_proxy, environment_exempt)
                                                    : environment_exempt));
  return route;
}

}  // namespace nb::http
