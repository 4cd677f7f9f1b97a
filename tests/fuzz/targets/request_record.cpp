// The page's request record: any JSON as the arguments of a fetch. A request
// that is prepared goes where the allow-list lets it, with headers that
// cannot break the request's framing.
#include "host/base/outside_json.h"
#include "host/services/http/header_rules.h"
#include "host/services/http/request_record.h"
#include "tests/fuzz/targets/fuzz_input.h"

namespace {

const nb::http::UrlScope& scope() {
  static const nb::http::UrlScope allow({"http://127.0.0.1:*", "https://*.nebulark.example"});
  return allow;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto config = nb::parse_outside_json(nb::fuzz::text_of(data, size));
  if (config.is_discarded()) return 0;
  nb::http::RequestPolicy policy{&scope(), "nebulark-test/1.0", "nebulark://localhost"};
  auto request = nb::http::prepare_request(config, policy);
  if (!request) return 0;
  if (!request->local) NB_FUZZ_CHECK(scope().allows(request->url), request->url);
  for (const auto& [name, value] : request->headers) {
    NB_FUZZ_CHECK(nb::http::is_header_name(name), name);
    NB_FUZZ_CHECK(nb::http::is_header_value(value), value);
  }
  return 0;
}
