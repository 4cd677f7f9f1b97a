// Redirects: a Location resolved against the address it came from, as the
// page's requests and the updater follow them. Fields: base, Location,
// status code. A hop the updater takes from https is https again.
#include <charconv>
#include <string>

#include "host/services/http/redirect_rules.h"
#include "host/services/http/url_scope.h"
#include "host/services/updater/redirect_rule.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto f = nb::fuzz::fields(nb::fuzz::text_of(data, size), 3);
  long status = 0;
  std::from_chars(f[2].data(), f[2].data() + f[2].size(), status);
  if (nb::http::is_followed_redirect(status)) (void)nb::http::redirect_method(status, "POST");

  if (auto hop = nb::http::resolve_location(f[0], f[1])) {
    auto parsed = nb::http::parse_request_url(*hop);
    auto from = nb::http::parse_request_url(f[0]);
    if (parsed && from) (void)nb::http::same_origin(*from, *parsed);
  }

  (void)nb::updater::first_address(f[0]);
  auto next = nb::updater::redirect_target(f[0], f[1], true);
  if (next) NB_FUZZ_CHECK(next->starts_with("https://"), *next);
  (void)nb::updater::redirect_target(f[0], f[1], false);
  return 0;
}
