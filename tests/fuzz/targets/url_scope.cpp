// The allow-list: a URL read as the HTTP service reads it, checked against
// patterns. For every URL the list allows, libsoup, which makes the request,
// must see the same scheme, host and port as the check did.
#include <libsoup/soup.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/base/glib_ptr.h"
#include "host/services/http/url_scope.h"
#include "tests/fuzz/targets/fuzz_input.h"

namespace {

const nb::http::UrlScope& scope() {
  static const nb::http::UrlScope allow({"http://127.0.0.1:*", "https://*.nebulark.example",
                                          "https://nebulark.example/api/*", "http://10.*.*.1:8080",
                                          "wss://*", "http://localhost:*"});
  return allow;
}

int default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto f = nb::fuzz::fields(nb::fuzz::text_of(data, size), 2);
  (void)nb::http::url_scheme(f[0]);
  // A pattern of the fuzzer's own (the program's come from its build).
  try {
    nb::http::UrlPattern pattern(f[1]);
    if (auto url = nb::http::parse_request_url(f[0])) (void)pattern.matches(*url);
  } catch (const std::runtime_error&) {
  }

  auto url = nb::http::parse_request_url(f[0]);
  if (!url || !scope().allows(*url)) return 0;
  NB_FUZZ_CHECK(scope().allows(url->href), url->href);
  if (url->scheme != "http" && url->scheme != "https") return 0;
  nb::GObjectPtr<SoupMessage> message(soup_message_new("GET", url->href.c_str()));
  NB_FUZZ_CHECK(message, url->href);
  GUri* uri = soup_message_get_uri(message.get());
  const std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  std::string checked_host = url->host;
  if (checked_host.starts_with('[')) checked_host = checked_host.substr(1, checked_host.size() - 2);
  const int port = g_uri_get_port(uri) == -1 ? default_port(scheme) : g_uri_get_port(uri);
  const int checked_port = url->port.empty() ? default_port(url->scheme) : std::stoi(url->port);
  NB_FUZZ_CHECK(scheme == url->scheme, url->href);
  NB_FUZZ_CHECK(host && g_ascii_strcasecmp(host, checked_host.c_str()) == 0, url->href);
  NB_FUZZ_CHECK(port == checked_port, url->href);
  return 0;
}
