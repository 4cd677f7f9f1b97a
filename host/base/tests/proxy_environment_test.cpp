// The environment's proxy variables, read as libcurl reads them.
#include <gtest/gtest.h>

#include <map>

#include "host/base/proxy_environment.h"

namespace nb {
namespace {

using Env = std::map<std::string, std::string>;

// A name missing from the map reads as unset (null), while an entry with empty text reads as set
// but empty, so the cases can tell the two apart.
EnvironmentProxies read(const Env& env) {
  return environment_proxies([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

// Each row pairs a set of variables with the expected URLs and exemptions. In the last row the
// leading and trailing dots are stripped, and the empty pieces, the lone star and both entries
// with a port disappear, which leaves four of them in their original order.
TEST(ProxyEnvironment, Table) {
  using Exempt = std::vector<std::string>;
  struct Case {
    std::string name;
    Env env;
    std::string http, https;
    Exempt exempt;
  } cases[] = {
      {"none", {}, "", "", {}},
      {"per scheme, completed",
       {{"http_proxy", "proxy.lan"}, {"https_proxy", "https://u:p@tls.lan/"}},
       "http://proxy.lan:1080", "https://u:p@tls.lan:443", {}},
      {"upper-case HTTP_PROXY is not read, the others are",
       {{"HTTP_PROXY", "http://evil:1"}, {"HTTPS_PROXY", "http://p:3128"}}, "", "http://p:3128", {}},
      {"lower case wins", {{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:1"}}, "",
       "http://a:1", {}},
      {"all_proxy for both", {{"ALL_PROXY", "socks5h://s:9050"}}, "socks5://s:9050", "socks5://s:9050", {}},
      {"set but empty stops all_proxy",
       {{"http_proxy", ""}, {"all_proxy", "http://p:8080"}}, "", "http://p:8080", {}},
      {"IPv6 proxy", {{"http_proxy", "http://[::1]:3128"}}, "http://[::1]:3128", "", {}},
      {"no_proxy *", {{"all_proxy", "http://p:1"}, {"no_proxy", "*"}}, "", "", {}},
      {"no_proxy entries",
       {{"all_proxy", "http://p:1"},
        {"NO_PROXY", " .example.com,intra.lan.  10.0.0.0/8,::1,,*,host:80,[::1]:80"}},
       "http://p:1", "http://p:1", {"example.com", "intra.lan", "10.0.0.0/8", "::1"}},
  };
  for (const auto& c : cases) {
    // Names the row in any failure message, since the checks below are shared by all rows.
    SCOPED_TRACE(c.name);
    auto got = read(c.env);
    EXPECT_EQ(got.http, c.http);
    EXPECT_EQ(got.https, c.https);
    EXPECT_EQ(got.exempt, c.exempt);
  }
}

// Checks the resolver by real lookups, with a proxy for http only and two exemptions.
TEST(ProxyEnvironment, Resolver) {
  EnvironmentProxies proxies{"http://p:1", "", {"example.com", "10.0.0.0/8"}};
  auto resolver = proxy_resolver_for(proxies);
  // Copies the first proxy found before freeing the array; a failed lookup gives empty text, which
  // matches none of the expectations.
  auto first = [&](const char* uri) {
    gchar** found = g_proxy_resolver_lookup(resolver.get(), uri, nullptr, nullptr);
    std::string out = found && found[0] ? found[0] : "";
    g_strfreev(found);
    return out;
  };
  EXPECT_EQ(first("http://a.example/"), "http://p:1");
  EXPECT_EQ(first("https://a.example/"), "direct://");
  EXPECT_EQ(first("http://www.example.com/"), "direct://");
  // An exempt name covers subdomains only at a dot, so a host that merely ends in the same letters
  // still goes through the proxy.
  EXPECT_EQ(first("http://notexample.com/"), "http://p:1");
  EXPECT_EQ(first("http://10.1.2.3/"), "direct://");
  // No proxy is set for ftp, so the resolver's null default applies, which means direct.
  EXPECT_EQ(first("ftp://a.example/"), "direct://");
}

}  // namespace
}  // namespace nb
