// The allow-list, the header rules, data URLs, the prepared request, the hop
// rule, proxy routes and the cookie file's lines.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "host/services/http/cookie_file.h"
#include "host/services/http/cookie_jar.h"
#include "host/services/http/data_url.h"
#include "host/services/http/header_rules.h"
#include "host/services/http/hop_rule.h"
#include "host/services/http/proxy_route.h"
#include "host/services/http/request_record.h"
#include "host/services/http/url_scope.h"
#include "service_client.h"

namespace nb::http {
namespace {

bool allowed(const UrlScope& scope, const std::string& url) {
  auto parsed = parse_request_url(url);
  return parsed && scope.allows(*parsed);
}

TEST(AllowList, MatchesLoopbackPrivateRangesAndTheWebSite) {
  UrlScope scope(fixtures::test_allow_list());
  struct Row {
    const char* url;
    bool allowed;
  };
  const Row rows[] = {
      {"http://127.0.0.1:47800/desktop/state", true},
      {"http://127.0.0.1/", true},
      {"http://localhost:8080/a?b#c", true},
      {"http://LOCALHOST:1/", true},
      {"http://192.168.1.20:8080/", true},
      {"http://10.200.3.4/x", true},
      {"https://nebulark.example/settings", true},
      {"https://NEBULARK.example:443/", true},
      {"https://api.nebulark.example/desktop/state", true},
      {"https://a.b.nebulark.example/", true},
      // numeric forms and a trailing dot of an IPv4 address name the address
      {"http://0x7f.0.0.1:5/", true},
      {"http://2130706433/", true},
      {"http://127.0.0.1./", true},
      // user-info never decides the host
      {"http://user:pw@127.0.0.1:80/", true},
      {"http://127.0.0.1@example.net/", false},
      {"http://127.0.0.1:80@example.net/", false},
      // private-range entries take IPv4 addresses only, never DNS names
      {"http://192.168.example.net/", false},
      {"http://10.0.0.1.nip.io/", false},
      {"http://192.168.1.300/", false},
      {"http://192.169.0.1/", false},
      {"http://172.16.0.1/", false},
      {"http://[::1]:47800/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://localhost./", false},
      {"https://127.0.0.1/", false},
      // the web site over plain HTTP, on another port, or look-alikes
      {"http://nebulark.example/", false},
      {"https://nebulark.example:8443/", false},
      {"https://nebulark.example./", false},
      {"https://evilnebulark.example/", false},
      {"https://nebulark.example.evil.net/", false},
      {"https://evil.example/", false},
      {"not a url", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(allowed(scope, row.url), row.allowed) << row.url;
  }
}

TEST(AllowList, RequestGoesToTheHostThatWasChecked) {
  EXPECT_EQ(parse_request_url("http://0x7F.1:5/a")->href, "http://127.0.0.1:5/a");
  EXPECT_EQ(parse_request_url("HTTP://LocalHost:5/A")->href, "http://localhost:5/A");
  EXPECT_THROW(UrlPattern("no-scheme"), std::runtime_error);
}

// The URL is read as the HTTP client reads it (GUri, libsoup's flags): what
// the client cannot parse, or could connect somewhere else than checked, is
// refused.
TEST(AllowList, UrlIsReadAsTheClientReadsIt) {
  struct Row {
    const char* url;
    const char* host;  // nullptr: refused
    const char* href;
  };
  const Row rows[] = {
      // IPv4 spellings the system resolver accepts name that address
      {"http://017700000001/", "127.0.0.1", "http://127.0.0.1/"},
      {"http://0127.0.0.1:5/", "87.0.0.1", "http://87.0.0.1:5/"},
      {"http://127.1/", "127.0.0.1", "http://127.0.0.1/"},
      // ...and one it does not take as an address is no address here either
      {"http://10.0x.0.1/", nullptr, nullptr},
      {"http://ex%41mple.com/", "example.com", "http://example.com/"},
      {"https://nebulark.example:443/a", "nebulark.example", "https://nebulark.example/a"},
      {"http://[::1]:5/x", "[::1]", "http://[::1]:5/x"},
      // the path as it is sent: dot segments removed, spaces and raw bytes encoded
      {"http://127.0.0.1/a/%2e%2e/b c/\xc3\xa9?d e", "127.0.0.1", "http://127.0.0.1/b%20c/%C3%A9?d%20e"},
      {"http://user:p%40ss@127.0.0.1/", "127.0.0.1", "http://user:p%40ss@127.0.0.1/"},
      // internationalised names stay refused, raw or encoded
      {"http://b\xc3\xbc" "cher.nebulark.example/", nullptr, nullptr},
      {"http://b%C3%BCcher.nebulark.example/", nullptr, nullptr},
      {"http://xn--bcher-kva.nebulark.example/", "xn--bcher-kva.nebulark.example",
       "http://xn--bcher-kva.nebulark.example/"},
      {"http://%31%32%37.0.0.1/", nullptr, nullptr},
      {"http://a@b@127.0.0.1/", nullptr, nullptr},
      {"http://127.0.0.1;.evil.example/", nullptr, nullptr},
      {"http://127.0.0.1%2f.evil.example/", nullptr, nullptr},
      {"http://127.0.0.1\t.evil.example/", nullptr, nullptr},
      {"http://\xff@127.0.0.1/", nullptr, nullptr},
      {"http://127.0.0.1/%zz", nullptr, nullptr},
      {"http:/127.0.0.1/", nullptr, nullptr},
      {"http:///127.0.0.1/", nullptr, nullptr},
      {"http://[::1%25]/", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    auto parsed = parse_request_url(row.url);
    if (!row.host) {
      EXPECT_FALSE(parsed) << row.url << " read as " << parsed->href;
      continue;
    }
    ASSERT_TRUE(parsed) << row.url;
    EXPECT_EQ(parsed->host, row.host) << row.url;
    EXPECT_EQ(parsed->href, row.href) << row.url;
  }
  EXPECT_EQ(parse_request_url("https://nebulark.example:443/a")->port, "");
}

TEST(AllowList, RedirectLocationsResolveAsTheClientResolvesThem) {
  const char* base = "http://127.0.0.1:5/a/b?q";
  struct Row {
    const char* location;
    const char* resolved;  // nullptr: does not resolve
  };
  const Row rows[] = {
      {"/echo", "http://127.0.0.1:5/echo"},
      {"../x y/\xc3\xa9\xff", "http://127.0.0.1:5/x%20y/%C3%A9%FF"},
      {"#f", "http://127.0.0.1:5/a/b?q#f"},
      {"//127.0.0.2:5/e", "http://127.0.0.2:5/e"},
      {"ftp://127.0.0.1:5/e", "ftp://127.0.0.1:5/e"},
      {"mailto:x@y", "mailto:x@y"},
      {"http://x/%zz", nullptr},
      {"http://\xff@127.0.0.1/", nullptr},
      // no host, and a path starting "//": there is no text for such a URL
      {"http:/..//x", nullptr},
      {"http:/.//x", nullptr},
      {"https:/..//evil", nullptr},
      {"http:x/..//y", nullptr},
  };
  for (const auto& row : rows) {
    auto resolved = resolve_location(base, row.location);
    if (!row.resolved) {
      EXPECT_FALSE(resolved) << row.location << " resolved to " << *resolved;
    } else {
      EXPECT_EQ(resolved, std::optional<std::string>(row.resolved)) << row.location;
    }
  }
  // A hop is checked, and requested, with the address its host names.
  auto hop = parse_request_url(*resolve_location(base, "http://0x7f.0.0.2:5/e"));
  ASSERT_TRUE(hop);
  EXPECT_EQ(hop->href, "http://127.0.0.2:5/e");
}

TEST(HeaderRules, ForbiddenNamesAndValues) {
  for (const char* name : {"Cookie", "HOST", "origin", "Content-Length", "Accept-Encoding", "Sec-Fetch-Mode",
                           "proxy-authorization", "Proxy-Anything", "te", "via"}) {
    EXPECT_TRUE(is_forbidden_header(name)) << name;
  }
  for (const char* name : {"authorization", "User-Agent", "content-type", "x-custom", "accept", "range"}) {
    EXPECT_FALSE(is_forbidden_header(name)) << name;
  }
  EXPECT_TRUE(is_header_value("Bearer abc\tdef \xc3\xa9"));
  for (const char* value : {"a\r\nX-Injected: 1", "a\nb", "a\x7f", "a\x01"}) {
    EXPECT_FALSE(is_header_value(value)) << value;
  }
  EXPECT_FALSE(is_header_name("bad name"));
  EXPECT_EQ(normalize_method("post"), "POST");
  EXPECT_EQ(normalize_method("patch"), "patch");
  EXPECT_EQ(normalize_method("GE T"), std::nullopt);
}

TEST(DataUrl, DecodesOrFailsWithThePageTexts) {
  struct Row {
    const char* url;
    const char* type_or_error;
    const char* body;
  };
  const Row rows[] = {
      {"data:text/plain;base64,aGk=", "text/plain", "hi"},
      {"data:,a%20b", "text/plain;charset=US-ASCII", "a b"},
      {"data:Text/HTML;charset=utf-8,<p>", "text/html;charset=utf-8", "<p>"},
      {"data:;base64, aG k= #frag", "text/plain;charset=US-ASCII", "hi"},
      {"data:no-comma", "failed to process data url", nullptr},
      {"data:;base64,a", "failed to decode data url into bytes", nullptr},
      {"data:;base64,a*==", "failed to decode data url into bytes", nullptr},
  };
  for (const auto& row : rows) {
    auto result = decode_data_url(row.url);
    if (!row.body) {
      ASSERT_FALSE(result) << row.url;
      EXPECT_EQ(result.error(), row.type_or_error) << row.url;
      continue;
    }
    ASSERT_TRUE(result) << row.url;
    const auto& data = *result;
    EXPECT_EQ(data.media_type, row.type_or_error) << row.url;
    EXPECT_EQ(std::string(data.body.begin(), data.body.end()), row.body) << row.url;
  }
}

TEST(PreparedRequest, HostHeadersFollowThePagesOnce) {
  UrlScope scope(fixtures::test_allow_list());
  RequestPolicy policy{&scope, "NebularkCompanion/0.2.0", "nebulark://localhost"};
  auto prepared = prepare_request(
      {{"method", "PUT"},
       {"url", "http://127.0.0.1:1/x"},
       {"headers", fixtures::header_pairs({{"range", "bytes=0-1"}, {"user-agent", "mine"}, {"x-a", "1"}, {"x-a", "2"}})}},
      policy);
  ASSERT_TRUE(prepared) << prepared.error();
  EXPECT_EQ(prepared->headers,
            (HeaderList{{"range", "bytes=0-1"}, {"user-agent", "mine"}, {"x-a", "1"}, {"x-a", "2"},
                        {"content-length", "0"}, {"accept-encoding", "identity"},
                        {"origin", "nebulark://localhost"}}));

  EXPECT_EQ(origin_of_page("nebulark://localhost/index.html"), "nebulark://localhost");
  EXPECT_EQ(origin_of_page("https://Example.com:443/a"), "https://example.com");
  EXPECT_EQ(origin_of_page("http://127.0.0.1:5173/"), "http://127.0.0.1:5173");
}

TEST(HopRule, NextHopForEachAnswer) {
  const UrlScope scope(fixtures::test_allow_list());
  RedirectPolicy page;
  page.scope = &scope;
  RedirectPolicy updater;
  updater.texts = RedirectPolicy::Texts::updater;
  auto hop = [](const char* method, const char* url) { return Hop{method, *parse_request_url(url), true}; };
  const Hop post = hop("POST", "https://api.nebulark.example/a/b");
  const Hop head = hop("HEAD", "https://api.nebulark.example/a/b");
  struct Case {
    const char* what;
    const Hop& from;
    long status;
    std::optional<std::string> location;
    std::uint64_t redirects;
    const RedirectPolicy& policy;
    std::string href_or_text;  // the next hop's URL, a refusal's text, or "" for the final answer
    const char* method;
    bool body;
  };
  const Case cases[] = {
      {"a 200 is final", post, 200, "/x", 0, page, "", nullptr, false},
      {"a 304 is final", post, 304, "/x", 0, page, "", nullptr, false},
      {"no Location", post, 302, std::nullopt, 0, page, "", nullptr, false},
      {"an empty Location", post, 302, "", 0, page, "", nullptr, false},
      {"302 POST becomes GET", post, 302, "c?q=1", 0, page, "https://api.nebulark.example/a/c?q=1", "GET", false},
      {"301 POST becomes GET", post, 301, "/c", 0, page, "https://api.nebulark.example/c", "GET", false},
      {"307 keeps POST and its body", post, 307, "/c", 0, page, "https://api.nebulark.example/c", "POST", true},
      {"308 keeps POST", post, 308, "/c", 0, page, "https://api.nebulark.example/c", "POST", true},
      {"303 turns anything but HEAD into GET", head, 303, "/c", 0, page, "https://api.nebulark.example/c", "HEAD",
       true},
      {"another allowed host", post, 307, "https://nebulark.example/d", 0, page, "https://nebulark.example/d",
       "POST", true},
      {"the tenth redirect is followed", post, 302, "/c", 9, page, "https://api.nebulark.example/c", "GET", false},
      {"off the allow-list", post, 302, "https://evil.example/", 0, page,
       "!url not allowed on the configured scope: https://evil.example/", nullptr, false},
      {"https to http", post, 302, "http://127.0.0.1:1/", 0, page,
       "!url not allowed on the configured scope: http://127.0.0.1:1/", nullptr, false},
      {"another scheme", post, 302, "file:///etc/passwd", 0, page,
       "!url not allowed on the configured scope: file:///etc/passwd", nullptr, false},
      {"past the limit", post, 302, "/c", 10, page, "!too many redirects (more than 10)", nullptr, false},
      {"any host for the updater", post, 302, "https://evil.example/", 0, updater, "https://evil.example/", "GET",
       false},
      {"https to http, for the updater", post, 302, "http://127.0.0.1:1/", 0, updater,
       "!Refusing a redirect from https to an address that is not https", nullptr, false},
      {"past the updater's limit", post, 302, "/c", 10, updater, "!Too many redirects: more than 10", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NextHop next = next_hop(c.from, c.status, c.location, c.redirects, c.policy);
    if (c.href_or_text.empty()) {
      EXPECT_TRUE(std::holds_alternative<FinalAnswer>(next));
    } else if (c.href_or_text.starts_with('!')) {
      ASSERT_TRUE(std::holds_alternative<Refusal>(next));
      EXPECT_EQ(std::get<Refusal>(next).text, c.href_or_text.substr(1));
    } else {
      ASSERT_TRUE(std::holds_alternative<Hop>(next));
      const Hop& to = std::get<Hop>(next);
      EXPECT_EQ(to.url.href, c.href_or_text);
      EXPECT_EQ(to.method, c.method);
      EXPECT_EQ(to.body, c.body);
    }
  }
  RedirectPolicy none = page;
  none.limit = 0;
  EXPECT_TRUE(std::holds_alternative<FinalAnswer>(next_hop(post, 302, "/c", 0, none)));
}

TEST(HopRule, CredentialsGoOnlyToTheFirstOriginAndNoLengthWithoutTheBody) {
  const HeaderList headers = {{"Authorization", "Bearer t"}, {"content-length", "2"}, {"x-a", "1"}};
  const RequestUrl first = *parse_request_url("https://api.nebulark.example/a");
  auto names = [&](const char* url, bool body) {
    std::vector<std::string> out;
    for (const auto& header : hop_headers(headers, first, Hop{"GET", *parse_request_url(url), body})) {
      out.push_back(header.first);
    }
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names("https://api.nebulark.example/b", true), (Names{"Authorization", "content-length", "x-a"}));
  EXPECT_EQ(names("https://api.nebulark.example:443/b", false), (Names{"Authorization", "x-a"}));
  EXPECT_EQ(names("https://nebulark.example/b", true), (Names{"content-length", "x-a"}));
  EXPECT_EQ(names("https://api.nebulark.example:8443/b", true), (Names{"content-length", "x-a"}));
  EXPECT_EQ(names("http://api.nebulark.example/b", false), (Names{"x-a"}));
}

TEST(ProxyExceptions, APageCannotExemptMoreThanTheEnvironment) {
  struct Case {
    const char* page;
    const char* environment;
    const char* kept;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"127.0.0.1", "", ""},
           {"127.0.0.1", "localhost,127.0.0.1", "127.0.0.1"},
           {"*", "localhost", ""},
           {"*", "*", "*"},
           {"api.nebulark.example, 10.1.2.3", "*", "api.nebulark.example,10.1.2.3"},
           {"api.nebulark.example,.Nebulark.example", " .nebulark.example ", "api.nebulark.example,nebulark.example"},
           {"evilnebulark.example", "nebulark.example", ""},
           {"", "localhost", ""},
       }) {
    EXPECT_EQ(no_proxy_within(c.page, c.environment), c.kept) << c.page << " within " << c.environment;
  }
}

TEST(ProxyRoute, EnvironmentIsReadAsLibcurlReadIt) {
  auto route_of = [](std::map<std::string, std::string> variables) {
    return environment_proxy_route([&](const char* name) -> const char* {
      auto it = variables.find(name);
      return it == variables.end() ? nullptr : it->second.c_str();
    });
  };
  ProxyRoute route = route_of({{"HTTP_PROXY", "http://ignored:1"}, {"HTTPS_PROXY", "proxy.example:3128"},
                               {"all_proxy", "socks5h://user:pw@socks.example"}, {"NO_PROXY", " .corp.example, 10.0.0.0/8 "}});
  EXPECT_EQ(route.http, "");
  EXPECT_EQ(route.https, "http://proxy.example:3128");
  EXPECT_EQ(route.fallback, "socks5://user:pw@socks.example:1080");
  EXPECT_EQ(route.exempt, (std::vector<std::string>{".corp.example", "10.0.0.0/8"}));
  EXPECT_EQ(route_of({{"http_proxy", "http://p:8080"}, {"https_proxy", "https://p"}, {"HTTPS_PROXY", "http://other"}}).https,
            "https://p:443");
  EXPECT_TRUE(route_of({{"http_proxy", "http://p:8080"}, {"no_proxy", "localhost,*"}}).direct());
  EXPECT_TRUE(route_of({}).direct());

  for (const auto& [given, normalized] : std::initializer_list<std::pair<const char*, const char*>>{
           {"http://[::1]", "http://[::1]:1080"},
           {"http://[::1]:3128/", "http://[::1]:3128/"},
           {"HTTP://p:/", "http://p:1080/"},
           {"http://u:p@host:99", "http://u:p@host:99"},
       }) {
    EXPECT_EQ(normalize_proxy_url(given), normalized) << given;
  }
}

TEST(ProxyRoute, PageProxyIsReachedAtTheCheckedHostAndPort) {
  auto environment = [](const char* name) -> const char* {
    return std::string(name) == "no_proxy" ? "localhost,127.0.0.1" : nullptr;
  };
  ProxySetting proxy{"http://0x7f.1", "u", "p", "127.0.0.1,10.1.2.3"};
  ProxyRoute route = page_proxy_route(proxy, environment);
  EXPECT_EQ(route.fallback, "http://127.0.0.1:80");
  EXPECT_EQ(route.exempt, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(route.username, "u");
  proxy.no_proxy.reset();
  EXPECT_EQ(page_proxy_route(proxy, environment).exempt, (std::vector<std::string>{"localhost", "127.0.0.1"}));
  EXPECT_NE(page_proxy_route(proxy, environment).key(), route.key());
}

TEST(CookieFile, ReadsTheLinesLibcurlWroteAndWritesThemBack) {
  struct Row {
    const char* line;
    std::optional<CookieLine> cookie;
  };
  const Row rows[] = {
      {"#HttpOnly_.nebulark.example\tTRUE\t/\tTRUE\t1900000000\tsid\tv=1",
       CookieLine{"nebulark.example", true, "/", true, 1900000000, "sid", "v=1", true}},
      {"127.0.0.1\tFALSE\t/api\tFALSE\t0\tnbsession\tabc123\r",
       CookieLine{"127.0.0.1", false, "/api", false, 0, "nbsession", "abc123", false}},
      {"host\tFALSE\t/\tFALSE\t0\tempty", CookieLine{"host", false, "/", false, 0, "empty", "", false}},
      {"host\tFALSE\tFALSE\t0\tnopath\tx", CookieLine{"host", false, "/", false, 0, "nopath", "x", false}},
      {"# Netscape HTTP Cookie File", std::nullopt},
      {"", std::nullopt},
      {"\x01\x02 not a cookie file", std::nullopt},
      {"host\tFALSE\t/\tFALSE\tsoon\tname\tvalue", std::nullopt},
      {"host\tFALSE\t/\tFALSE\t0\tname\tvalue\textra", std::nullopt},
      // a nameless cookie, as written for one, stays nameless
      {"host\tFALSE\t/\tFALSE\t0\t\tabc", CookieLine{"host", false, "/", false, 0, "", "abc", false}},
      {"host\tFALSE\t/\tFALSE\t0\tname\t", CookieLine{"host", false, "/", false, 0, "name", "", false}},
      // no host name starts with a dot: the jar would read a second one as the subdomain mark
      {"..x\tFALSE\t/\tFALSE\t0\tname\tvalue", std::nullopt},
      {".\tTRUE\t/\tFALSE\t0\tname\tvalue", std::nullopt},
      // nor with "#": it would be written back as a comment or the HttpOnly mark
      {".#HttpOnly_.x\tFALSE\t/\tFALSE\t0\tname\tvalue", std::nullopt},
      // no name or value holds a control character: a trailing CR would not read back
      {"host\tFALSE\t/\tFALSE\t0\tname\tvalue\r\r\t\r", std::nullopt},
      {"host\tFALSE\t/\tFALSE\t0\tna\x01me\tvalue", std::nullopt},
      {"host\tFALSE\t/\tFALSE\t0\tname\tvalue\r\n", CookieLine{"host", false, "/", false, 0, "name", "value", false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    auto cookie = parse_cookie_line(row.line);
    ASSERT_EQ(cookie.has_value(), row.cookie.has_value());
    if (!cookie) continue;
    EXPECT_EQ(format_cookie_line(*cookie), format_cookie_line(*row.cookie));
    EXPECT_EQ(cookie->domain, row.cookie->domain);
    EXPECT_EQ(cookie->http_only, row.cookie->http_only);
    EXPECT_EQ(cookie->name, row.cookie->name);
    EXPECT_EQ(cookie->value, row.cookie->value);
    auto again = parse_cookie_line(format_cookie_line(*cookie));
    ASSERT_TRUE(again);
    EXPECT_EQ(format_cookie_line(*again), format_cookie_line(*cookie));
    EXPECT_EQ(again->name, cookie->name);
  }
  EXPECT_EQ(format_cookie_line(*rows[0].cookie), "#HttpOnly_.nebulark.example\tTRUE\t/\tTRUE\t1900000000\tsid\tv=1");
}

TEST(CookieJar, FileLivesInTheUserCacheDirectory) {
  // Without HOME the account's home directory is used (in a child: the home
  // directory is looked up once per process).
  pid_t child = fork();
  if (child == 0) {
    unsetenv("HOME");
    unsetenv("XDG_CACHE_HOME");
    const passwd* account = getpwuid(getuid());
    bool ok = account && CookieJar::default_file("id") == std::filesystem::path(account->pw_dir) / ".cache/id/.cookies";
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "without HOME";

  const char* old_xdg = std::getenv("XDG_CACHE_HOME");
  std::string saved = old_xdg ? old_xdg : "";
  std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_CACHE_HOME", "/var/cache-test", 1);
  EXPECT_EQ(CookieJar::default_file("com.nebulark.companion"), "/var/cache-test/com.nebulark.companion/.cookies");
  setenv("XDG_CACHE_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/pilot", 1);
  EXPECT_EQ(CookieJar::default_file("id"), "/home/pilot/.cache/id/.cookies");
  // A relative HOME is ignored too: the cookies never land under the folder
  // the program was started in.
  setenv("HOME", "relative/dir", 1);
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(CookieJar::default_file("id"), std::filesystem::path(account->pw_dir) / ".cache/id/.cookies");
  setenv("HOME", saved_home.c_str(), 1);
  if (old_xdg) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace nb::http
