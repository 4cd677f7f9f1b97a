// The HTTP service end to end: its registered operations, called as the bridge
// calls them, against a real loopback server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "loopback_tls.h"
#include "service_client.h"

namespace nb::http {
namespace {

using nb::test::LoopbackServer;
using fixtures::Fetched;
using fixtures::ServiceClient;

class HttpServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixtures::add_test_routes(server_);
    // Loopback requests must not be sent to a proxy of the machine's.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    dir_ = std::filesystem::temp_directory_path() /
           ("nb-http-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  HttpSettings settings() const {
    return HttpSettings{fixtures::test_allow_list(), dir_ / "cache" / ".cookies", "NebularkCompanion/0.2.0"};
  }

  static json get(const std::string& url, json headers = json::array()) {
    return {{"method", "GET"}, {"url", url}, {"headers", std::move(headers)}};
  }

  // The request as the server saw it (the /echo route answers with it).
  static json echoed(const Fetched& fetched) {
    json seen = json::parse(fetched.body, nullptr, false);
    if (fetched.error || !seen.is_object()) {
      ADD_FAILURE() << "no echo: " << fetched.error.value_or(fetched.body);
      return {{"headers", json::array()}};
    }
    return seen;
  }

  static std::vector<std::string> header_values(const json& echo, const std::string& name) {
    std::vector<std::string> values;
    for (const auto& pair : echo["headers"]) {
      std::string key = pair[0];
      std::transform(key.begin(), key.end(), key.begin(), ::tolower);
      if (key == name) values.push_back(pair[1]);
    }
    return values;
  }

  static std::optional<std::string> response_header(const Fetched& fetched, const std::string& name) {
    for (const auto& pair : fetched.head["headers"]) {
      if (pair[0] == name) return pair[1].get<std::string>();
    }
    return std::nullopt;
  }

  // A URL of the loopback server that redirects to `target` with `code`.
  std::string redirect_url(const std::string& target, int code = 302) const {
    std::string query;
    for (unsigned char c : target) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      query += escaped;
    }
    return server_.url("/redirect-to?code=" + std::to_string(code) + "&to=" + query);
  }

  std::filesystem::path dir_;
  LoopbackServer server_{{.second_address = true}};
};

TEST_F(HttpServiceTest, RequestsAndAnswers) {
  using Values = std::vector<std::string>;
  struct Case {
    const char* name;
    json config;
    std::function<void(const Fetched&)> check;
  };
  const std::string echo = server_.url("/echo");
  const Case cases[] = {
      {"page headers pass, host headers added, forbidden ones dropped",
       get(echo, fixtures::header_pairs({{"authorization", "Bearer token-1"}, {"x-custom", "1"}, {"cookie", "a=b"},
                  {"Sec-Fetch-Mode", "cors"}, {"Origin", "https://evil.example"}, {"proxy-authorization", "x"},
                  {"accept-encoding", "gzip"}})),
       [&](const Fetched& f) {
         ASSERT_FALSE(f.error) << *f.error;
         json seen = echoed(f);
         EXPECT_EQ(header_values(seen, "authorization"), Values{"Bearer token-1"});
         EXPECT_EQ(header_values(seen, "x-custom"), Values{"1"});
         EXPECT_EQ(header_values(seen, "accept"), Values{"*/*"});
         EXPECT_EQ(header_values(seen, "user-agent"), Values{"NebularkCompanion/0.2.0"});
         EXPECT_EQ(header_values(seen, "origin"), Values{"nebulark://localhost"});
         for (const char* dropped : {"cookie", "sec-fetch-mode", "proxy-authorization", "accept-encoding"}) {
           EXPECT_TRUE(header_values(seen, dropped).empty()) << dropped;
         }
       }},
      {"the page's user-agent and accept replace the host's",
       get(echo, fixtures::header_pairs({{"user-agent", "Mine/1"}, {"accept", "application/json"}, {"range", "bytes=0-3"}})),
       [&](const Fetched& f) {
         json seen = echoed(f);
         EXPECT_EQ(header_values(seen, "user-agent"), Values{"Mine/1"});
         EXPECT_EQ(header_values(seen, "accept"), Values{"application/json"});
         EXPECT_EQ(header_values(seen, "accept-encoding"), Values{"identity"});
       }},
      {"a header value with CR LF is refused",
       get(echo, fixtures::header_pairs({{"x-custom", "a\r\nX-Injected: 1"}})),
       [](const Fetched& f) { EXPECT_EQ(f.error, "failed to parse header value"); }},
      {"an invalid method is refused",
       {{"method", "GE T"}, {"url", echo}},
       [](const Fetched& f) { EXPECT_EQ(f.error, "invalid HTTP method"); }},
      {"POST with a null body sends content-length 0",
       {{"method", "post"}, {"url", echo}, {"headers", json::array()}, {"data", nullptr}},
       [&](const Fetched& f) {
         json seen = echoed(f);
         EXPECT_EQ(seen["method"], "POST");
         EXPECT_EQ(header_values(seen, "content-length"), Values{"0"});
       }},
      {"PUT with a null body sends content-length 0 once",
       {{"method", "PUT"}, {"url", echo}},
       [&](const Fetched& f) { EXPECT_EQ(header_values(echoed(f), "content-length"), Values{"0"}); }},
      {"a body is sent as given, with no content type of the client's",
       {{"method", "DELETE"}, {"url", echo}, {"data", {104, 0, 105}}},
       [&](const Fetched& f) {
         json seen = echoed(f);
         EXPECT_EQ(seen["method"], "DELETE");
         EXPECT_EQ(seen["body"], std::string("h\0i", 3));
         EXPECT_TRUE(header_values(seen, "content-type").empty());
         EXPECT_TRUE(header_values(seen, "expect").empty());
       }},
      {"a URL outside the allow-list is refused",
       get(server_.url("/echo", "127.0.0.2")),
       [&](const Fetched& f) {
         EXPECT_EQ(f.error, "url not allowed on the configured scope: " + server_.url("/echo", "127.0.0.2"));
       }},
      {"other schemes are refused",
       get("ftp://127.0.0.1/file"),
       [](const Fetched& f) { EXPECT_EQ(f.error, "scheme ftp not supported"); }},
      {"danger settings are refused",
       {{"method", "GET"}, {"url", echo}, {"danger", {{"acceptInvalidCerts", true}}}},
       [](const Fetched& f) { EXPECT_EQ(f.error, "dangerous settings used but are not enabled"); }},
      {"maxRedirections 0 hands the 302 to the page",
       {{"method", "GET"}, {"url", server_.url("/redirect")}, {"maxRedirections", 0}},
       [&](const Fetched& f) {
         EXPECT_EQ(f.head["status"], 302);
         EXPECT_EQ(f.head["statusText"], "Found");
         EXPECT_EQ(response_header(f, "location"), "/echo");
         EXPECT_EQ(f.body, "moved");
       }},
      {"redirects are followed by default, without the redirect's body",
       get(server_.url("/redirect?n=3")),
       [&](const Fetched& f) {
         EXPECT_EQ(f.head["status"], 200);
         EXPECT_EQ(f.head["url"], echo);
         EXPECT_EQ(echoed(f)["path"], "/echo");
       }},
      {"going past maxRedirections fails",
       {{"method", "GET"}, {"url", server_.url("/redirect?n=3")}, {"maxRedirections", 2}},
       [](const Fetched& f) {
         ASSERT_TRUE(f.error);
         EXPECT_NE(f.error->find("redirect"), std::string::npos) << *f.error;
       }},
      {"204 has no body",
       get(server_.url("/status/204")),
       [](const Fetched& f) {
         EXPECT_EQ(f.head["status"], 204);
         EXPECT_EQ(f.head["statusText"], "No Content");
         EXPECT_EQ(f.chunks, std::vector<json>{json::array({1})});
       }},
      {"500 is a normal response with the standard phrase",
       get(server_.url("/status/500")),
       [](const Fetched& f) {
         ASSERT_FALSE(f.error);
         EXPECT_EQ(f.head["status"], 500);
         EXPECT_EQ(f.head["statusText"], "Internal Server Error");
         EXPECT_EQ(f.body, "boom");
       }},
      {"an empty 200 body is one read of the single byte 1",
       get(server_.url("/empty")),
       [](const Fetched& f) { EXPECT_EQ(f.chunks, std::vector<json>{json::array({1})}); }},
      {"response headers: lower-case names, set-cookie kept, non-UTF-8 values left out",
       get(server_.url("/odd-headers")),
       [&](const Fetched& f) {
         EXPECT_EQ(response_header(f, "set-cookie"), "a=1; Path=/");
         EXPECT_EQ(response_header(f, "x-fine"), "caf\xc3\xa9");
         EXPECT_EQ(response_header(f, "x-bin"), std::nullopt);
       }},
      {"a data URL is answered locally",
       get("data:application/json;base64,eyJhIjoxfQ=="),
       [](const Fetched& f) {
         EXPECT_EQ(f.head["status"], 200);
         EXPECT_EQ(f.head["headers"], json::parse(R"([["content-type","application/json"]])"));
         EXPECT_EQ(f.body, R"({"a":1})");
       }},
      {"a malformed data URL fails",
       get("data:text/plain"),
       [](const Fetched& f) { EXPECT_EQ(f.error, "failed to process data url"); }},
      {"a refused connection fails with the client's message",
       {{"method", "GET"}, {"url", "http://127.0.0.1:1/"}, {"connectTimeout", 2000}},
       [](const Fetched& f) {
         ASSERT_TRUE(f.error);
         EXPECT_NE(f.error->find("onnect"), std::string::npos) << *f.error;
       }},
  };

  ServiceClient client(settings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(client.fetch(c.config));
  }

  fixtures::expect_nothing_sent_off_the_list(server_);
}

TEST_F(HttpServiceTest, EveryRedirectHopStaysOnTheAllowList) {
  const std::string off_list = server_.url("/echo", "127.0.0.2");
  auto redirect_to = [&](const std::string& target, int code = 302) { return redirect_url(target, code); };
  const std::string refused = "url not allowed on the configured scope: ";
  struct Case {
    std::string name;
    json config;
    std::string error;  // empty: followed to /echo
  };
  std::vector<Case> cases;
  for (int code : {301, 302, 303, 307, 308}) {
    cases.push_back({"absolute " + std::to_string(code) + " to another loopback address",
                     get(redirect_to(off_list, code)), refused + off_list});
    cases.push_back({"POST, " + std::to_string(code) + " to another loopback address",
                     {{"method", "POST"}, {"url", redirect_to(off_list, code)}, {"data", {1, 2}}},
                     refused + off_list});
  }
  const std::string port = std::to_string(server_.port());
  cases.push_back({"scheme-relative to another host", get(redirect_to("//127.0.0.2:" + port + "/echo")),
                   refused + off_list});
  cases.push_back({"an allowed hop, then one off the list",
                   get(redirect_to(redirect_to(off_list))), refused + off_list});
  cases.push_back({"another scheme", get(redirect_to("ftp://127.0.0.1:" + port + "/echo")),
                   refused + "ftp://127.0.0.1:" + port + "/echo"});
  cases.push_back({"a public HTTPS host", get(redirect_to("https://evil.example/x")),
                   refused + "https://evil.example/x"});
  cases.push_back({"the same origin, relative", get(redirect_to("/echo")), ""});
  cases.push_back({"another allowed name for this host", get(redirect_to("http://localhost:" + port + "/echo")), ""});

  ServiceClient client(settings());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fetched f = client.fetch(c.config);
    if (c.error.empty()) {
      EXPECT_EQ(echoed(f)["path"], "/echo");
    } else {
      EXPECT_EQ(f.error, c.error);
    }
  }
  // A page that asks for no following still sees the 3xx itself.
  Fetched handed = client.fetch({{"method", "GET"}, {"url", redirect_to(off_list, 307)}, {"maxRedirections", 0}});
  EXPECT_EQ(handed.head["status"], 307);
  fixtures::expect_nothing_sent_off_the_list(server_);
}

TEST_F(HttpServiceTest, RedirectsChangeTheMethodAndKeepCredentialsToTheirOrigin) {
  struct Case {
    const char* method;
    int code;
    const char* sent_method;  // at the last hop
    bool body_kept;
  };
  ServiceClient client(settings());
  for (const Case& c : std::initializer_list<Case>{
           {"POST", 301, "GET", false},
           {"POST", 302, "GET", false},
           {"POST", 303, "GET", false},
           {"PUT", 303, "GET", false},
           {"HEAD", 303, "HEAD", false},
           {"POST", 307, "POST", true},
           {"POST", 308, "POST", true},
           {"PUT", 302, "PUT", true},
       }) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.code));
    json config = {{"method", c.method}, {"url", redirect_url("/echo", c.code)}};
    if (std::string(c.method) != "HEAD") config["data"] = {104, 105};
    Fetched f = client.fetch(config);
    ASSERT_FALSE(f.error) << *f.error;
    EXPECT_EQ(f.head["status"], 200);
    const auto last = server_.seen().back();
    EXPECT_EQ(last.method, c.sent_method);
    EXPECT_EQ(last.body, c.body_kept ? "hi" : "");
    if (!c.body_kept) {
      for (const auto& [name, value] : last.headers) {
        if (strcasecmp(name.c_str(), "content-length") == 0) {
          EXPECT_EQ(value, "0");
        }
      }
    }
  }

  // The page's authorization goes to the origin it asked for, not to
  // another host a redirect names.
  auto token_sent = [&](const std::string& target) {
    json seen = echoed(client.fetch(get(redirect_url(target), fixtures::header_pairs({{"authorization", "Bearer t"}}))));
    return header_values(seen, "authorization");
  };
  EXPECT_EQ(token_sent("/echo"), std::vector<std::string>{"Bearer t"});
  EXPECT_TRUE(token_sent("http://localhost:" + std::to_string(server_.port()) + "/echo").empty());
}

TEST_F(HttpServiceTest, EmptyHeaderValuesAreSent) {
  ServiceClient client(settings());
  json seen = echoed(client.fetch(get(server_.url("/echo"), fixtures::header_pairs({{"x-empty", ""}}))));
  EXPECT_EQ(header_values(seen, "x-empty"), std::vector<std::string>{""});
}

TEST_F(HttpServiceTest, CookieSetByOneAnswerIsSentWithTheNextAndAfterRestart) {
  const auto file = dir_ / "cache" / ".cookies";
  auto cookie_sent = [&](ServiceClient& client) {
    json seen = echoed(client.fetch(get(server_.url("/echo"))));
    return header_values(seen, "cookie");
  };
  {
    ServiceClient client(settings());
    auto set = client.fetch(get(server_.url("/set-cookie")));
    ASSERT_FALSE(set.error);
    EXPECT_EQ(cookie_sent(client), std::vector<std::string>{"nbsession=abc123"});

    // Saved in the background, before any exit.
    bool saved = false;
    for (int i = 0; i < 100 && !saved; ++i) {
      std::ifstream in(file);
      std::stringstream text;
      text << in.rdbuf();
      saved = text.str().find("nbsession") != std::string::npos;
      if (!saved) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(saved);
  }
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);

  ServiceClient restarted(settings());
  EXPECT_EQ(cookie_sent(restarted), std::vector<std::string>{"nbsession=abc123"});
}

TEST_F(HttpServiceTest, JarFileOfEarlierVersionsLoadsAndKeepsItsCookies) {
  const auto file = dir_ / "cache" / ".cookies";
  const std::string later = std::to_string(std::time(nullptr) + 86400);
  const std::string session_cookie = "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tnbsession\tabc123";
  const std::string lasting = "127.0.0.1\tFALSE\t/\tFALSE\t" + later + "\ttheme\tdark";
  const std::string shared = ".nebulark.example\tTRUE\t/\tTRUE\t" + later + "\tshared\t1";
  const std::string other_path = "127.0.0.1\tFALSE\t/other\tFALSE\t0\telsewhere\tx";
  std::filesystem::create_directories(file.parent_path());
  // As libcurl wrote it.
  std::ofstream(file) << "# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n"
                         "# This file was generated by libcurl! Edit at your own risk.\n\n"
                      << session_cookie << "\n" << lasting << "\n" << shared << "\n" << other_path << "\n"
                      << "127.0.0.1\tFALSE\t/\tFALSE\t1\texpired\tgone\n";
  auto cookies_sent = [&] {
    ServiceClient client(settings());
    auto values = header_values(echoed(client.fetch(get(server_.url("/echo")))), "cookie");
    std::vector<std::string> cookies;
    for (const auto& value : values) {
      std::stringstream list(value);
      for (std::string cookie; std::getline(list, cookie, ';');) cookies.push_back(cookie.substr(cookie.find_first_not_of(' ')));
    }
    std::sort(cookies.begin(), cookies.end());
    return cookies;
  };
  const std::vector<std::string> expected{"nbsession=abc123", "theme=dark"};
  EXPECT_EQ(cookies_sent(), expected);

  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (const auto& kept : {session_cookie, lasting, shared, other_path}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), kept), lines.end()) << kept;
  }
  for (const auto& line : lines) EXPECT_EQ(line.find("expired"), std::string::npos);
  // Session cookies live on across restarts, as they did.
  EXPECT_EQ(cookies_sent(), expected);
}

TEST_F(HttpServiceTest, UnreadableOrGarbageJarStartsEmpty) {
  std::filesystem::create_directories(dir_ / "cache");
  std::ofstream(dir_ / "cache" / ".cookies") << "\x01\x02 not a cookie file\n\n";
  ServiceClient client(settings());
  auto fetched = client.fetch(get(server_.url("/echo")));
  ASSERT_FALSE(fetched.error);
  EXPECT_TRUE(header_values(echoed(fetched), "cookie").empty());
}

TEST_F(HttpServiceTest, ProxyFromThePageOrTheEnvironment) {
  using Values = std::vector<std::string>;
  ServiceClient client(settings());
  // An allowed address that only the proxy (our loopback server) answers for.
  const std::string target = "http://10.1.2.3:9/echo";
  const std::string proxy = server_.url("");
  auto through = [&](json proxy_config) {
    return echoed(client.fetch({{"method", "GET"}, {"url", target}, {"connectTimeout", 2000}, {"proxy", proxy_config}}));
  };

  json seen = through({{"all", {{"url", proxy}, {"basicAuth", {{"username", "u"}, {"password", "p"}}}}}});
  EXPECT_EQ(seen["path"], target);
  EXPECT_EQ(header_values(seen, "proxy-authorization"), Values{"Basic dTpw"});
  // The entry for the URL's scheme wins over `all`.
  EXPECT_EQ(through({{"http", proxy}, {"all", "http://127.0.0.1:1"}})["path"], target);
  // Exceptions go direct, as far as the environment's own exceptions reach.
  auto with_exceptions = [&](const char* no_proxy) {
    return client.fetch({{"method", "GET"}, {"url", server_.url("/echo")}, {"connectTimeout", 2000},
                         {"proxy", {{"all", {{"url", "http://127.0.0.1:1"}, {"noProxy", no_proxy}}}}}});
  };
  setenv("no_proxy", "localhost,127.0.0.1", 1);
  EXPECT_EQ(echoed(with_exceptions("127.0.0.1"))["path"], "/echo");
  setenv("no_proxy", "localhost", 1);
  EXPECT_TRUE(with_exceptions("127.0.0.1").error) << "a page's exception went past the environment's";
  unsetenv("no_proxy");
  EXPECT_TRUE(with_exceptions("*").error);

  // A proxy off the allow-list is refused before anything is sent.
  for (const std::string& off : {server_.url("", "127.0.0.2"), std::string("socks5://127.0.0.1:1080"),
                                 std::string("127.0.0.1:3128"), std::string("https://proxy.evil.example")}) {
    SCOPED_TRACE(off);
    EXPECT_EQ(client.fetch({{"method", "GET"}, {"url", target}, {"proxy", {{"all", off}}}}).error,
              "url not allowed on the configured scope: " + off);
  }

  // Without a proxy of the page's, the system's settings apply.
  setenv("http_proxy", proxy.c_str(), 1);
  auto from_environment = client.fetch({{"method", "GET"}, {"url", target}, {"connectTimeout", 2000}});
  unsetenv("http_proxy");
  EXPECT_EQ(echoed(from_environment)["path"], target);
}

TEST_F(HttpServiceTest, TunnelThroughThePageProxyCarriesItsCredentialsAndConnectTimesOut) {
  // A proxy that takes the connection, reads the CONNECT and never answers.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  std::string seen;
  std::thread silent([&] {
    int client = ::accept(listener, nullptr, nullptr);
    char buffer[4096];
    while (seen.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    ::recv(client, buffer, sizeof buffer, 0);  // until the client gives up
    ::close(client);
  });

  ServiceClient client(settings());
  const auto started = std::chrono::steady_clock::now();
  Fetched f = client.fetch({{"method", "GET"},
                            {"url", "https://nebulark.example/desktop/state"},
                            {"connectTimeout", 300},
                            {"proxy", {{"https", {{"url", proxy}, {"basicAuth", {{"username", "u"}, {"password", "p"}}}}}}}});
  const auto waited = std::chrono::steady_clock::now() - started;
  silent.join();
  ::close(listener);
  EXPECT_EQ(f.error, "Connection timed out after 300 milliseconds");
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_TRUE(seen.starts_with("CONNECT nebulark.example:443 HTTP/1.1\r\n")) << seen;
  EXPECT_NE(seen.find("\r\nProxy-Authorization: Basic dTpw\r\n"), std::string::npos) << seen;
}

namespace {

// A plain connection to the loopback server, as a proxy opens one.
GIOStream* connect_plain(int port) {
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_enable_proxy(client, FALSE);  // the environment names the proxy under test
  GSocketConnection* connection = g_socket_client_connect_to_host(client, "127.0.0.1", port, nullptr, nullptr);
  g_object_unref(client);
  return G_IO_STREAM(connection);
}

// Everything `stream` gives until it ends.
std::string read_to_end(GInputStream* stream) {
  std::string all;
  char buffer[4096];
  gssize n;
  while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) all.append(buffer, n);
  return all;
}

}  // namespace

TEST_F(HttpServiceTest, ProxyCredentialsGoToTheProxyOnly) {
  // A TLS proxy: it takes one CONNECT per connection, keeps its head, and
  // tunnels the one request that follows to the loopback server, whatever
  // the CONNECT named.
  std::mutex mutex;
  std::vector<std::string> connects;
  fixtures::LoopbackTls tls_proxy(dir_ / "tls", [&](GIOStream* tls) {
    GInputStream* in = g_io_stream_get_input_stream(tls);
    GOutputStream* out = g_io_stream_get_output_stream(tls);
    const std::string connect = fixtures::LoopbackTls::read_head(in);
    {
      std::lock_guard lock(mutex);
      connects.push_back(connect);
    }
    if (!connect.starts_with("CONNECT ")) return;
    fixtures::LoopbackTls::write_all(out, "HTTP/1.1 200 Connection established\r\n\r\n");
    const std::string request = fixtures::LoopbackTls::read_head(in);
    GIOStream* destination = connect_plain(server_.port());
    if (!destination) return;
    fixtures::LoopbackTls::write_all(g_io_stream_get_output_stream(destination), request);
    fixtures::LoopbackTls::write_all(out, read_to_end(g_io_stream_get_input_stream(destination)));
    g_object_unref(destination);
  });
  auto settings_with_proxy = settings();
  settings_with_proxy.allow_list.push_back("https://127.0.0.1:*/*");
  ServiceClient client(settings_with_proxy);
  const std::string target = "http://10.1.2.3:9/echo";

  struct Case {
    std::string name;
    json proxy;               // the page's, or null for the environment's
    std::string environment;  // http_proxy, when the page gives none
  };
  const std::string proxy_url = tls_proxy.url();
  const std::string with_user = "https://u:p@" + proxy_url.substr(std::string("https://").size());
  const Case cases[] = {
      {"the page's https proxy with basicAuth",
       {{"http", {{"url", proxy_url}, {"basicAuth", {{"username", "u"}, {"password", "p"}}}}}}, ""},
      {"an https proxy from the environment", nullptr, with_user},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      connects.clear();
    }
    json config = {{"method", "GET"}, {"url", target}, {"connectTimeout", 5000}};
    if (!c.proxy.is_null()) config["proxy"] = c.proxy;
    if (!c.environment.empty()) setenv("http_proxy", c.environment.c_str(), 1);
    Fetched f = client.fetch(config);
    unsetenv("http_proxy");
    json seen = echoed(f);
    EXPECT_EQ(seen["path"], "/echo");
    EXPECT_TRUE(header_values(seen, "proxy-authorization").empty()) << "the credentials went through the tunnel";
    std::lock_guard lock(mutex);
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_TRUE(connects[0].starts_with("CONNECT 10.1.2.3:9 ")) << connects[0];
    EXPECT_NE(connects[0].find("\r\nProxy-Authorization: Basic dTpw\r\n"), std::string::npos) << connects[0];
  }

  // A plain http proxy forwards the request itself, and gets them with it.
  setenv("http_proxy", ("http://u:p@127.0.0.1:" + std::to_string(server_.port())).c_str(), 1);
  json forwarded = echoed(client.fetch({{"method", "GET"}, {"url", target}, {"connectTimeout", 5000}}));
  unsetenv("http_proxy");
  EXPECT_EQ(forwarded["path"], target);
  EXPECT_EQ(header_values(forwarded, "proxy-authorization"), std::vector<std::string>{"Basic dTpw"});
}

TEST_F(HttpServiceTest, RedirectFromHttpsToHttpIsRefused) {
  // An allowed https server that sends everything to the plain server.
  const std::string plain = server_.url("/echo");
  fixtures::LoopbackTls secure(dir_ / "tls", [&](GIOStream* tls) {
    GInputStream* in = g_io_stream_get_input_stream(tls);
    const std::string head = fixtures::LoopbackTls::read_head(in);
    if (head.empty()) return;
    std::string body;
    if (auto at = head.find("Content-Length: "); at != std::string::npos) {
      body.resize(std::stoul(head.substr(at + 16)));
      gsize read = 0;
      g_input_stream_read_all(in, body.data(), body.size(), &read, nullptr, nullptr);
    }
    const std::string code = head.substr(head.find("code=") + 5, 3);
    fixtures::LoopbackTls::write_all(g_io_stream_get_output_stream(tls),
                                    "HTTP/1.1 " + code + " Moved\r\nLocation: " + plain +
                                        "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  auto settings_with_https = settings();
  settings_with_https.allow_list.push_back("https://127.0.0.1:*/*");
  ServiceClient client(settings_with_https);
  for (int code : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(code);
    Fetched f = client.fetch(
        {{"method", "POST"}, {"url", secure.url("/go?code=" + std::to_string(code))}, {"data", {104, 105}}});
    EXPECT_EQ(f.error, "url not allowed on the configured scope: " + plain);
  }
  EXPECT_TRUE(server_.seen().empty()) << server_.seen().front().head;
  // A page that follows no redirects still sees the answer itself.
  Fetched handed = client.fetch({{"method", "GET"}, {"url", secure.url("/go?code=302")}, {"maxRedirections", 0}});
  EXPECT_EQ(handed.head["status"], 302);
}

// A certificate the system does not accept fails the send with what is
// wrong and with which host, before anything is sent.
TEST_F(HttpServiceTest, RefusedCertificateNamesTheProblemAndTheHost) {
  std::atomic<int> requests = 0;
  fixtures::LoopbackTls secure(dir_ / "tls", [&](GIOStream* tls) {
    if (fixtures::LoopbackTls::read_head(g_io_stream_get_input_stream(tls)).empty()) return;
    ++requests;
    fixtures::LoopbackTls::write_all(g_io_stream_get_output_stream(tls),
                                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  });
  auto settings_with_https = settings();
  settings_with_https.allow_list.push_back("https://127.0.0.1:*/*");
  settings_with_https.allow_list.push_back("https://localhost:*/*");
  ServiceClient client(settings_with_https);
  const std::string port = secure.url().substr(secure.url().rfind(':'));

  EXPECT_EQ(client.fetch(get(secure.url("/desktop/state"))).head["status"], 200);
  // Issued for 127.0.0.1 only.
  EXPECT_EQ(client.fetch(get("https://localhost" + port + "/desktop/state")).error,
            "The certificate of localhost is for another name");
  // The same server once the system trusts another issuer only (a second
  // server's own certificate).
  fixtures::LoopbackTls other(dir_ / "other", [](GIOStream*) {});
  ServiceClient fresh(settings_with_https);
  EXPECT_EQ(fresh.fetch(get(secure.url("/desktop/state"))).error, "The certificate of 127.0.0.1 is not trusted");
  EXPECT_EQ(requests, 1);
}

TEST_F(HttpServiceTest, CancelWhileTheSendWaits) {
  ServiceClient client(settings());
  auto rid = *client.call("http_fetch_start", {{"clientConfig", get(server_.url("/slow-head"))}}).ok;
  auto send = client.call_async("http_fetch_send", {{"rid", rid}});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto cancelled = client.call("http_fetch_cancel", {{"rid", rid}});
  EXPECT_FALSE(cancelled.error);
  ASSERT_EQ(send.wait_for(std::chrono::seconds(2)), std::future_status::ready);  // not the server's 3 s
  EXPECT_EQ(send.get().error, "Request canceled");

  // The handle is gone; a prepared request that is cancelled cannot be sent.
  EXPECT_TRUE(client.call("http_fetch_send", {{"rid", rid}}).error);
  auto prepared = *client.call("http_fetch_start", {{"clientConfig", get(server_.url("/echo"))}}).ok;
  EXPECT_FALSE(client.call("http_fetch_cancel", {{"rid", prepared}}).error);
  EXPECT_TRUE(client.call("http_fetch_send", {{"rid", prepared}}).error);
}

TEST_F(HttpServiceTest, CancelBodyClosesTheResponse) {
  ServiceClient client(settings());
  auto rid = *client.call("http_fetch_start", {{"clientConfig", get(server_.url("/big?size=10000000"))}}).ok;
  auto head = *client.call("http_fetch_send", {{"rid", rid}}).ok;
  auto first = client.call("http_fetch_read_body", {{"rid", head["rid"]}});
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.ok->back(), 0);
  EXPECT_FALSE(client.call("http_fetch_cancel_body", {{"rid", head["rid"]}}).error);
  EXPECT_TRUE(client.call("http_fetch_read_body", {{"rid", head["rid"]}}).error);
  // The service goes on serving.
  EXPECT_FALSE(client.fetch(get(server_.url("/echo"))).error);
}

TEST_F(HttpServiceTest, CancelBodyOfAnEndlessResponseHangsUp) {
  ServiceClient client(settings());
  auto rid = *client.call("http_fetch_start", {{"clientConfig", get(server_.url("/endless"))}}).ok;
  auto head = *client.call("http_fetch_send", {{"rid", rid}}).ok;
  ASSERT_TRUE(client.call("http_fetch_read_body", {{"rid", head["rid"]}}).ok);
  EXPECT_FALSE(client.call("http_fetch_cancel_body", {{"rid", head["rid"]}}).error);
  // The rest is not read: the connection is closed and the worker is free.
  EXPECT_FALSE(client.fetch(get(server_.url("/echo"))).error);
  const auto sent = server_.endless_sent();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(server_.endless_sent() - sent, 16u * 1024 * 1024) << "the body was still being read";
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

TEST_F(HttpServiceTest, LargeBodyStreamsWithoutBeingHeld) {
  constexpr long kSize = 50L * 1024 * 1024;
  ServiceClient client(settings());
  auto rid = *client.call("http_fetch_start", {{"clientConfig", get(server_.url("/big?size=" + std::to_string(kSize)))}}).ok;
  auto head = *client.call("http_fetch_send", {{"rid", rid}}).ok;
  const long before = resident_kib();
  long peak = before;
  long received = 0;
  bool intact = true;
  for (;;) {
    auto chunk = client.call("http_fetch_read_body", {{"rid", head["rid"]}});
    ASSERT_TRUE(chunk.ok) << *chunk.error;
    const json& bytes = *chunk.ok;
    if (bytes.size() == 1 && bytes[0] == 1) break;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      intact = intact && bytes[i] == static_cast<int>((received + static_cast<long>(i)) % 256);
    }
    received += static_cast<long>(bytes.size()) - 1;
    peak = std::max(peak, resident_kib());
  }
  EXPECT_EQ(received, kSize);
  EXPECT_TRUE(intact);
  EXPECT_LT(peak - before, 20 * 1024) << "resident memory grew by " << (peak - before) << " KiB";
}

// 401, 407 (from a proxy) and 421 answers with bodies far past the bound:
// each head reaches the page at once and no body is gathered in memory.
TEST_F(HttpServiceTest, ErrorAnswersAreNotHeldInMemory) {
  constexpr std::uint64_t kBody = 128ull << 20;
  constexpr long kBoundKib = 32 * 1024;
  auto large = [](int status, nb::test::HeaderPairs headers) {
    nb::test::Route r(status);
    r.filler = kBody;
    r.headers = std::move(headers);
    return r;
  };
  server_.route("/challenge", large(401, {{"WWW-Authenticate", "Basic realm=\"x\""}}));
  server_.route("/proxy-challenge", large(407, {{"Proxy-Authenticate", "Basic realm=\"x\""}}));
  server_.route("/misdirected", large(421, {}));
  server_.route("nebulark.example:443", large(407, {{"Proxy-Authenticate", "Basic realm=\"x\""}}));
  struct Case {
    int status;
    json config;
    bool body_streams;  // a 421 is stopped at its head
  };
  const Case cases[] = {
      {401, get(server_.url("/challenge")), true},
      {407,
       {{"method", "GET"}, {"url", "http://10.1.2.3:9/proxy-challenge"}, {"proxy", {{"all", server_.url("")}}}},
       true},
      {421, get(server_.url("/misdirected")), false},
  };
  ServiceClient client(settings());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.config["url"].get<std::string>());
    const long before = resident_kib();
    auto rid = *client.call("http_fetch_start", {{"clientConfig", c.config}}).ok;
    auto head = client.call("http_fetch_send", {{"rid", rid}});
    ASSERT_TRUE(head.ok) << *head.error;
    EXPECT_EQ((*head.ok)["status"], c.status);
    auto first = client.call("http_fetch_read_body", {{"rid", (*head.ok)["rid"]}});
    ASSERT_TRUE(first.ok) << *first.error;
    if (c.body_streams) {
      EXPECT_GT(first.ok->size(), 1u);
      EXPECT_EQ(first.ok->back(), 0);
      EXPECT_FALSE(client.call("http_fetch_cancel_body", {{"rid", (*head.ok)["rid"]}}).error);
    } else {
      EXPECT_EQ(first.ok->size(), 1u) << "a body after the head of a 421";
      EXPECT_EQ(first.ok->front(), 1);
    }
    EXPECT_LT(resident_kib() - before, kBoundKib) << "the body was gathered";
  }
  // A proxy's 407 to the tunnel is no answer at all, and its body is not read.
  const long before = resident_kib();
  Fetched refused =
      client.fetch({{"method", "GET"}, {"url", "https://nebulark.example/x"}, {"proxy", {{"all", server_.url("")}}}});
  EXPECT_EQ(refused.error, "The proxy refused the connection (407)");
  EXPECT_LT(resident_kib() - before, kBoundKib) << "the body was gathered";
}

// A proxy's answer to the CONNECT of a tunnel, whatever its status, never
// reaches the page as the server's answer (a 401 there would end the
// session): the send fails with the proxy's status, never its body.
TEST_F(HttpServiceTest, ProxyRefusingTheTunnelFailsTheSendWithItsStatus) {
  ServiceClient client(settings());
  const std::string proxy = server_.url("");
  const std::string with_wrong_user = "http://user:wrong@127.0.0.1:" + std::to_string(server_.port());
  for (int status : {401, 403, 407, 502}) {
    SCOPED_TRACE(status);
    nb::test::Route refusal(status, "SECRET proxy page for " + std::to_string(status));
    refusal.headers = {{"Content-Type", "text/html"}};
    server_.route("nebulark.example:443", refusal);
    const std::string expected = "The proxy refused the connection (" + std::to_string(status) + ")";

    Fetched from_page = client.fetch(
        {{"method", "GET"}, {"url", "https://nebulark.example/desktop/state"}, {"proxy", {{"https", proxy}}}});
    EXPECT_EQ(from_page.error, expected);

    setenv("https_proxy", with_wrong_user.c_str(), 1);
    Fetched from_environment = client.fetch(get("https://nebulark.example/desktop/state"));
    unsetenv("https_proxy");
    EXPECT_EQ(from_environment.error, expected);
  }
  // The proxy did see the CONNECTs, with the environment's credentials.
  const auto seen = server_.seen();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().method, "CONNECT");
  EXPECT_NE(seen.back().head.find("Proxy-Authorization: Basic dXNlcjp3cm9uZw=="), std::string::npos)
      << seen.back().head;
}

TEST_F(HttpServiceTest, FiftyRequestsInFlightAtOnce) {
  // The server answers /together only once all 50 are waiting at the same time.
  ServiceClient client(settings());
  std::vector<std::future<fixtures::Answer>> sends;
  for (int i = 0; i < 50; ++i) {
    auto rid = *client.call("http_fetch_start", {{"clientConfig", get(server_.url("/together"))}}).ok;
    sends.push_back(client.call_async("http_fetch_send", {{"rid", rid}}));
  }
  for (auto& send : sends) {
    ASSERT_EQ(send.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto answer = send.get();
    ASSERT_TRUE(answer.ok) << *answer.error;
    EXPECT_EQ((*answer.ok)["status"], 200);
    auto body = client.call("http_fetch_read_body", {{"rid", (*answer.ok)["rid"]}});
    EXPECT_EQ(body.ok->size(), 9u);  // "together" + marker
  }
}

}  // namespace
}  // namespace nb::http
