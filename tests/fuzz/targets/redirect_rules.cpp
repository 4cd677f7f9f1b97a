// Redirects: the hop rule both HTTP clients follow, given a hop and an
// answer (status, Location), for the page's requests (on an allow-list, with
// the page's headers) and for the updater. Fields: the URL of the hop, the
// Location, the status code, the method. Checked: a hop that is followed
// lies on the allow-list, stays on https after https, and is requested as
// the URL that was checked; the page's authorization goes only to the
// origin it asked for, and no content-length goes without the body.
#include <charconv>
#include <string>
#include <variant>

#include "host/services/http/hop_rule.h"
#include "host/services/http/url_scope.h"
#include "tests/fuzz/targets/fuzz_input.h"

namespace {

const nb::http::UrlScope& allow_list() {
  static const nb::http::UrlScope scope({"http://localhost:*/*", "http://127.0.0.1:*/*", "http://192.168.*.*:*/*",
                                         "http://10.*.*.*:*/*", "https://nebulark.example/*",
                                         "https://*.nebulark.example/*"});
  return scope;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nb::http;
  auto f = nb::fuzz::fields(nb::fuzz::text_of(data, size), 4);
  auto from_url = parse_request_url(f[0]);
  if (!from_url) return 0;
  long status = 0;
  std::from_chars(f[2].data(), f[2].data() + f[2].size(), status);
  const Hop from{f[3].empty() ? "POST" : std::string(f[3]), *from_url, true};
  const std::optional<std::string> location = std::string(f[1]);
  const HeaderList headers = {{"authorization", "Bearer t"}, {"content-length", "2"}, {"x-other", "1"}};

  RedirectPolicy page;
  page.scope = &allow_list();
  RedirectPolicy updater;
  updater.texts = RedirectPolicy::Texts::updater;
  for (const RedirectPolicy* policy : {&page, &updater}) {
    NextHop next = next_hop(from, status, location, 0, *policy);
    auto* hop = std::get_if<Hop>(&next);
    if (!hop) continue;
    NB_FUZZ_CHECK(hop->url.scheme == "http" || hop->url.scheme == "https", hop->url.href);
    if (from.url.scheme == "https") NB_FUZZ_CHECK(hop->url.scheme == "https", hop->url.href);
    if (policy->scope) NB_FUZZ_CHECK(policy->scope->allows(hop->url), hop->url.href);
    // What is requested is what was checked.
    auto again = parse_request_url(hop->url.href);
    NB_FUZZ_CHECK(again && again->scheme == hop->url.scheme && again->host == hop->url.host &&
                      again->port == hop->url.port,
                  hop->url.href);
    if (hop->method != from.method) NB_FUZZ_CHECK(!hop->body, hop->method);

    for (const auto& [name, value] : hop_headers(headers, from.url, *hop)) {
      if (name == "authorization") {
        NB_FUZZ_CHECK(hop->url.scheme == from.url.scheme && hop->url.host == from.url.host &&
                          hop->url.port == from.url.port,
                      hop->url.href);
      }
      if (name == "content-length") NB_FUZZ_CHECK(hop->body, hop->url.href);
    }
    // The next answer after the limit is refused, never followed.
    NB_FUZZ_CHECK(!std::holds_alternative<Hop>(next_hop(from, status, location, policy->limit, *policy)),
                  hop->url.href);
  }
  return 0;
}
