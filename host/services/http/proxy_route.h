// Which proxy a request goes through: the page's own proxy, else the
// system's settings from the environment, read as libcurl reads them
// (http_proxy in lower case only, https_proxy, all_proxy, no_proxy, and
// their upper-case forms). Portable.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/services/http/request_record.h"

namespace nb::http {

struct ProxyRoute {
  std::string http;      // proxy URL for http: requests; "" none
  std::string https;     // for https: requests
  std::string fallback;  // for requests the two above leave out
  std::vector<std::string> exempt;  // hosts (and their subdomains) that go direct
  // The page's basic authentication for its proxy. Proxies from the
  // environment carry theirs in their URL.
  std::optional<std::string> username;
  std::optional<std::string> password;

  bool direct() const { return http.empty() && https.empty() && fallback.empty(); }
  // Equal for routes that may share connections.
  std::string key() const;
};

using Environment = std::function<const char*(const char*)>;

ProxyRoute environment_proxy_route(const Environment& environment);
// The page's proxy; its exceptions as far as the environment's own reach
// (no_proxy_within); without exceptions of its own, the environment's apply.
ProxyRoute page_proxy_route(const ProxySetting& proxy, const Environment& environment);

// A proxy URL as libcurl takes it: "http://" when no scheme is given, and
// the default proxy port (1080, 443 for https) when none is.
std::string normalize_proxy_url(std::string url);

}  // namespace nb::http
