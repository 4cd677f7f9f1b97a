// The proxy settings a program takes from its environment, read as libcurl
// reads them, and a GIO proxy resolver for them (for libsoup), so that the
// desktop's own proxy configuration and PAC/WPAD lookups never come in.
//   <scheme>_proxy: http_proxy (lower case only: a CGI environment may set
//     HTTP_PROXY from a request header), https_proxy or HTTPS_PROXY;
//   else all_proxy or ALL_PROXY. A variable set but empty means no proxy.
//   no_proxy or NO_PROXY: "*" for every host, or names (each also covering
//     its subdomains; a leading dot is the same), IP addresses and CIDR
//     ranges, separated by commas or blanks.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "host/base/glib_ptr.h"

namespace nb {

struct EnvironmentProxies {
  std::string http;                 // proxy URL for http addresses; empty: direct
  std::string https;                // proxy URL for https addresses; empty: direct
  std::vector<std::string> exempt;  // hosts, addresses and ranges reached directly
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

// Proxy URLs come out in full: a missing scheme is http, a missing port 1080
// (443 for an https proxy), "socks5h" is GIO's "socks5". A value that is not
// a URL is kept as it is, so that connecting fails instead of going direct.
EnvironmentProxies environment_proxies(const EnvironmentLookup& lookup);
EnvironmentProxies environment_proxies();  // from this process's environment

// A GSimpleProxyResolver for `proxies`.
GObjectPtr<GProxyResolver> proxy_resolver_for(const EnvironmentProxies& proxies);

}  // namespace nb
