// The updater's GET against real loopback servers: what it sends, redirects,
// answers whose bodies must not be read, the time limits, the proxies of the
// environment and an https server whose certificate no one vouches for.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "fixtures.h"
#include "host/services/updater/http_get.h"
#include "host/services/updater/low_speed_watch.h"
#include "host/services/http/hop_rule.h"
#include "host/services/updater/first_address.h"
#include "tests/support/loopback_http_server.h"

using namespace nb;
using namespace nb::updater;
using namespace nb::test;

namespace {

// One mebibyte (1,048,576 bytes), handed to every GET made here; the finite bodies the tests serve
// are far smaller.
const BodyLimit kLimit{1 << 20, "too large"};

// `head` starts as a failure, so a result that was never filled in cannot pass for an answer.
struct Got {
  Outcome<ResponseHead> head = Failure{"not run"};
  std::string body;
};

// Turns the callback form of `http_get` into one value: chunks are appended in the order they
// arrive, and what was passed on stays in `body` even when `head` is a failure. The sink refers to
// the local `got`, so this relies on no chunk arriving after `http_get` returns. Without a
// `check`, no head is stopped.
Got get(const std::string& url, const RequestSettings& settings = {}, const HeadCheck& check = nullptr) {
  Got got;
  got.head = http_get(url, settings, "application/json", kLimit, check,
                      [&](std::string_view chunk) { got.body.append(chunk); });
  return got;
}

// Each test gets a new fixture object and so its own server, with no routes or recorded requests
// from other tests.
class HttpGet : public ::testing::Test {
 protected:
  // Proxy variables of the shell that runs the tests would divert the loopback requests, so both
  // spellings are removed first.
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
  }
  // Clears what a test set itself, so it cannot reach the next test in the same process. Values
  // from before the run are not put back.
  void TearDown() override { SetUp(); }

  LoopbackServer server;
};

}  // namespace

TEST_F(HttpGet, SendsOnlyHostUserAgentAndAcceptAndPassesTheBodyAsSent) {
  // 4000 equal letters shrink a lot, so an inflated body could not be mistaken for the packed one.
  const std::string packed = gzip(std::string(4000, 'a'));
  Route compressed(200, packed);
  compressed.headers = {{"Content-Encoding", "gzip"}};
  server.route("/packed", compressed);

  auto got = get(server.url("/packed"), {"nebulark-updater/9.9.9"});
  ASSERT_TRUE(got.head) << got.head.error();
  EXPECT_EQ(got.head->status, 200);
  EXPECT_EQ(got.body, packed);  // not inflated
  // Asked in lower case although the route sends "Content-Encoding": the lookup must not depend on
  // the case of the name.
  ASSERT_NE(got.head->header("content-encoding"), nullptr);

  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  HeaderPairs expected = {{"Host", "127.0.0.1:" + std::to_string(server.port())},
                          {"User-Agent", "nebulark-updater/9.9.9"},
                          {"Accept", "application/json"}};
  // Both lists are sorted because the order of headers does not matter, but they must match in
  // full: one extra header, such as Accept-Encoding, fails the test.
  auto sent = seen[0].headers;
  std::sort(sent.begin(), sent.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sent, expected);
}

TEST_F(HttpGet, FollowsAtMostTenRedirects) {
  // Hops 1 to 11 each lead to the next and /hop12 answers. Starting at /hop2 therefore takes ten
  // redirects, the most allowed, and starting at /hop1 takes eleven. Odd hops answer 302 and even
  // ones 307; hops 3, 6 and 9 give an absolute address.
  for (int i = 1; i <= 11; ++i) {
    Route hop(i % 2 ? 302 : 307, "moved");
    // Relative and absolute forms, to the next hop.
    hop.headers = {{"Location", i % 3 ? "/hop" + std::to_string(i + 1)
                                      : server.url("/hop" + std::to_string(i + 1))}};
    server.route("/hop" + std::to_string(i), hop);
  }
  server.route("/hop12", {200, "arrived"});

  auto ten = get(server.url("/hop2"));
  ASSERT_TRUE(ten.head) << ten.head.error();
  EXPECT_EQ(ten.head->status, 200);
  EXPECT_EQ(ten.body, "arrived");  // the redirects' own bodies are not passed on

  auto eleven = get(server.url("/hop1"));
  ASSERT_FALSE(eleven.head);
  EXPECT_EQ(eleven.head.error(), "Too many redirects: more than 10");
  EXPECT_EQ(eleven.body, "");
}

namespace {

// The hop rule as the updater's GET applies it to a 302 from `from`.
Outcome<std::string> redirect_target(const std::string& from, const std::string& location) {
  auto first = first_address(from);
  if (!first) return first.failure();
  http::RedirectPolicy policy;
  // Chooses the wording of refusals, which the cases below compare as text.
  policy.texts = http::RedirectPolicy::Texts::updater;
  auto next = http::next_hop(http::Hop{"GET", *first, false}, 302, location, 0, policy);
  // `next_hop` yields either a refusal or the hop to ask next; both are folded into one Outcome so
  // that a case can check an address or an error.
  if (auto* refusal = std::get_if<http::Refusal>(&next)) return Failure{refusal->text};
  return std::get<http::Hop>(next).url.href;
}

}  // namespace

TEST_F(HttpGet, RedirectRule) {
  // An empty `error` marks a redirect that is allowed, and then `expected` is the resolved
  // address. For example "z?q=1" from /x/y replaces the last segment and gives /x/z?q=1. Going
  // from http to https is allowed, the way back is not.
  struct Case {
    std::string from, location, expected, error;
  } cases[] = {
      {"https://a.example/x/y", "z?q=1", "https://a.example/x/z?q=1", ""},
      {"https://a.example/x", "//b.example/p", "https://b.example/p", ""},
      {"https://a.example/x", "HTTPS://b.example:8443/p", "https://b.example:8443/p", ""},
      {"http://127.0.0.1:1/x", "https://a.example/", "https://a.example/", ""},
      {"http://127.0.0.1:1/x", "http://127.0.0.2:1/y", "http://127.0.0.2:1/y", ""},
      {"https://a.example/x", "http://a.example/x", "",
       "Refusing a redirect from https to an address that is not https"},
      {"https://a.example/x", "ftp://a.example/x", "",
       "Refusing a redirect from https to an address that is not https"},
      {"http://127.0.0.1:1/x", "file:///etc/passwd", "",
       "Refusing a redirect to an address that is not http or https"},
      {"http://127.0.0.1:1/x", "https:///nohost", "", "Invalid redirect address: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.location);
    auto next = redirect_target(c.from, c.location);
    if (c.error.empty()) {
      ASSERT_TRUE(next) << next.error();
      EXPECT_EQ(*next, c.expected);
    } else {
      ASSERT_FALSE(next);
      // Compares only the start of the text, since the invalid-address error goes on after the
      // colon.
      EXPECT_EQ(next.error().rfind(c.error, 0), 0u) << next.error();
    }
  }
  EXPECT_TRUE(first_address("https://a.example/u/{{x}}"));
  EXPECT_EQ(first_address("ftp://a.example/").error(),
            "Refusing an address that is not http or https: ftp://a.example/");

  // A refused hop is not asked.
  Route off(302, "");
  // The same rule through a whole GET: the refusal becomes the error of `head`, and the 302 itself
  // is not handed back as an answer.
  off.headers = {{"Location", "file:///etc/passwd"}};
  server.route("/off", off);
  EXPECT_EQ(get(server.url("/off")).head.error(),
            "Refusing a redirect to an address that is not http or https");
}

// Bodies that are never read: a redirect's, an answer the head check stops,
// and the 401, 407 and 421 answers libsoup would otherwise read whole before
// handing them over. Each of these is endless here.
TEST_F(HttpGet, UnreadBodiesAreNotDrained) {
  constexpr std::uint64_t kSlack = 32ull << 20;  // socket buffers
  auto endless = [](int status, HeaderPairs headers = {}) {
    Route r(status, "");
    r.endless = true;
    r.headers = std::move(headers);
    return r;
  };
  server.route("/redirect", endless(302, {{"Location", "/done"}}));
  server.route("/done", {200, "done"});
  server.route("/401", endless(401, {{"WWW-Authenticate", "Basic realm=\"x\""}}));
  server.route("/407", endless(407, {{"Proxy-Authenticate", "Basic realm=\"x\""}}));
  server.route("/421", endless(421));
  server.route("/500", endless(500));

  auto redirected = get(server.url("/redirect"));
  ASSERT_TRUE(redirected.head) << redirected.head.error();
  EXPECT_EQ(redirected.body, "done");

  for (int status : {401, 407, 421, 500}) {
    SCOPED_TRACE(status);
    // The check returns false for these statuses, which stops the body but is no failure: `head`
    // still holds the answer and no chunk reaches the sink.
    auto got = get(server.url("/" + std::to_string(status)), {},
                   [](const ResponseHead& head) { return head.status < 300; });
    ASSERT_TRUE(got.head) << got.head.error();
    EXPECT_EQ(got.head->status, status);
    EXPECT_EQ(got.body, "");
  }
  // 6 × 32 MiB = 192 MiB bounds the endless answers together. Some bytes always leave the server
  // before the client hangs up, so zero cannot be expected.
  EXPECT_LT(server.endless_sent(), 6 * kSlack);
}

TEST_F(HttpGet, LowSpeedRule) {
  using namespace std::chrono_literals;
  // All times are offsets from this one point and are passed in, so the cases cover many seconds
  // without sleeping.
  const auto t0 = LowSpeedWatch::Clock::now();
  struct Case {
    std::string name;
    std::vector<std::pair<std::chrono::milliseconds, std::uint64_t>> added;
    std::chrono::milliseconds asked;
    bool too_slow;
  } cases[] = {
      {"nothing, before a whole window", {}, 9999ms, false},
      {"nothing for a window", {}, 10s, true},
      {"exactly the minimum", {{0ms, 10240}}, 10s, false},
      {"one byte short", {{0ms, 10239}}, 10s, true},
      {"a burst that left the window", {{500ms, 1 << 20}}, 11s, true},
      {"a steady trickle at the rate", {{1s, 1024}, {2s, 1024}, {3s, 1024}, {4s, 1024}, {5s, 1024},
                                        {6s, 1024}, {7s, 1024}, {8s, 1024}, {9s, 1024}, {10s, 1024},
                                        {11s, 1024}, {12s, 1024}},
       13s, false},
      {"a long gap clears the window", {{0ms, 1 << 20}, {30s, 100}}, 31s, true},
      {"the second under way does not count yet", {{10s, 1 << 20}}, 10500ms, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 1024 bytes per second over 10 s makes 10240 bytes the least that passes. In the steady
    // trickle, asked at 13 s, the ten whole seconds from 3 to 12 hold 10 × 1024 = 10240, just
    // enough. The burst at 0.5 s is outside the window from 1 s to 11 s, and bytes added at 10 s
    // do not count at 10.5 s because that second is not over.
    LowSpeedWatch watch(1024, 10s, t0);
    for (const auto& [at, bytes] : c.added) watch.add(bytes, t0 + at);
    EXPECT_EQ(watch.too_slow(t0 + c.asked), c.too_slow);
  }
}

TEST_F(HttpGet, TimeLimits) {
  RequestSettings quick;
  // Only the window is shortened; the rate stays at its default, which the error text shows to be
  // 1024.
  quick.low_speed_time = std::chrono::seconds(1);

  // The head comes after three seconds: too slow for a one-second window.
  server.route("/slow", LoopbackServer::Handler([](const SeenRequest&) {
                 std::this_thread::sleep_for(std::chrono::seconds(3));
                 return Route(200, "late");
               }));
  auto slow = get(server.url("/slow"), quick);
  ASSERT_FALSE(slow.head);
  EXPECT_EQ(slow.head.error(), "The transfer was slower than 1024 bytes per second for 1 s");

  // The loopback server speaks no TLS: the handshake never ends.
  std::string https = server.url("/");
  // Replaces the four letters "http" and keeps "://", the host and the port.
  https.replace(0, 4, "https");
  // Back to the default low-speed window, so that the one-second connect limit is the one that
  // ends this request.
  quick = {};
  // The TCP connection itself succeeds at once, so this shows that the limit also covers the TLS
  // handshake.
  quick.connect_timeout = std::chrono::seconds(1);
  const auto start = std::chrono::steady_clock::now();
  auto stalled = get(https, quick);
  ASSERT_FALSE(stalled.head);
  EXPECT_EQ(stalled.head.error(), "Could not connect within 1 s");
  // Two seconds of slack above the limit, for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(HttpGet, ProxiesFromTheEnvironment) {
  LoopbackServer proxy;
  proxy.route("/via", {200, "from the proxy"});
  server.route("/via", {200, "direct"});
  // Names under .invalid never resolve, so an answer can only have come through the proxy.
  const std::string far = "http://updates.example.invalid/via";

  // The variables change between requests of one process, so each GET must read the environment
  // anew.
  setenv("http_proxy", proxy.url().c_str(), 1);
  auto through = get(far);
  ASSERT_TRUE(through.head) << through.head.error();
  EXPECT_EQ(through.body, "from the proxy");
  ASSERT_FALSE(proxy.seen().empty());
  EXPECT_EQ(proxy.seen().back().path, far);  // asked in the proxy's form

  setenv("no_proxy", "example.org, 127.0.0.0/8", 1);
  EXPECT_EQ(get(server.url("/via")).body, "direct");
  unsetenv("no_proxy");
  EXPECT_EQ(get(server.url("/via")).body, "from the proxy");

  // Upper-case HTTP_PROXY is not taken (a CGI environment may set it from a
  // request header); all_proxy is.
  unsetenv("http_proxy");
  // Nothing is expected to listen on port 1, so taking this proxy would make the request fail
  // instead of answering "direct".
  setenv("HTTP_PROXY", "http://127.0.0.1:1", 1);
  EXPECT_EQ(get(server.url("/via")).body, "direct");
  setenv("all_proxy", proxy.url().c_str(), 1);
  EXPECT_EQ(get(far).body, "from the proxy");
  // Set but empty counts as not set, as for libcurl.
  setenv("http_proxy", "", 1);
  // `all_proxy` is still set from above and takes over from the empty `http_proxy`.
  EXPECT_EQ(get(server.url("/via")).body, "from the proxy");
}

namespace {

// A TLS server on loopback with a self-signed certificate made by openssl:
// it takes one connection, tries the handshake and keeps what it reads after.
class UntrustedTlsServer {
 public:
  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns.
  explicit UntrustedTlsServer(const fs::path& dir) {
    const fs::path key = dir / "key.pem", cert = dir / "cert.pem";
    // -nodes leaves the key without a password, so it can be loaded unattended. The subjectAltName
    // matches the address in `url()`, which leaves the unknown issuer, not a wrong host, as the
    // reason for a refusal.
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key.string() + "' -out '" +
        cert.string() + "' 2>/dev/null");
    certificate_ = g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
    if (!certificate_) throw std::runtime_error("no test certificate");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one, which is read back after binding.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 4) != 0)
      throw std::runtime_error("cannot listen");
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve_one(); });
  }
  ~UntrustedTlsServer() {
    // The thread uses the listener and the certificate, so it must have ended before either is
    // released.
    stop();
    ::close(listener_);
    g_object_unref(certificate_);
  }

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  // What came after a handshake, once the server has stopped.
  const std::string& received() {
    // Joining the thread first makes it sound to read `received_` without a lock.
    stop();
    return received_;
  }

 private:
  void serve_one() {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Reached when `stop()` shuts the listener down before any client came.
    if (fd < 0) return;
    // The GSocket takes over `fd`, which is why there is no separate close.
    GSocket* socket = g_socket_new_from_fd(fd, nullptr);
    GSocketConnection* plain = g_socket_connection_factory_create_connection(socket);
    GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(plain), certificate_, nullptr);
    if (tls && g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, nullptr)) {
      char buffer[4096];
      gssize n = g_input_stream_read(g_io_stream_get_input_stream(tls), buffer, sizeof buffer,
                                     nullptr, nullptr);
      // Zero means the client closed and a negative value an error; both leave `received_` empty.
      if (n > 0) received_.assign(buffer, static_cast<std::size_t>(n));
    }
    if (tls) g_object_unref(tls);
    g_object_unref(plain);
    g_object_unref(socket);
  }

  GTlsCertificate* certificate_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  // May be called twice, by `received()` and then by the destructor: after the join the thread is
  // no longer joinable. The shutdown wakes a waiting `accept4`, but a connection under way is
  // still waited for, so call this once the client is done.
  void stop() {
    if (!thread_.joinable()) return;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
  }

  std::thread thread_;
  std::string received_;
};

}  // namespace

TEST_F(HttpGet, RefusesACertificateNoOneVouchesFor) {
  TempDir dir;
  UntrustedTlsServer tls(dir.path);
  bool head_seen = false;
  // The assignment also returns true, so the check itself would let the transfer go on.
  auto got = get(tls.url(), {}, [&](const ResponseHead&) { return head_seen = true; });
  ASSERT_FALSE(got.head);
  EXPECT_EQ(got.head.error(), "The certificate of 127.0.0.1 is not trusted");
  EXPECT_FALSE(head_seen);
  // Catches a client that reports the error but has already sent its request over the finished
  // handshake.
  EXPECT_EQ(tls.received(), "");  // no request was sent
}
