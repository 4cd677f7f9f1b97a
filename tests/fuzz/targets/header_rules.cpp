// The header and method rules the page's requests pass. A value the rule
// takes has no line break or NUL to split the request with.
#include "host/services/http/header_rules.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = nb::fuzz::text_of(data, size);
  if (auto method = nb::http::normalize_method(text)) NB_FUZZ_CHECK(nb::http::is_header_name(*method), *method);
  if (nb::http::is_header_value(text)) NB_FUZZ_CHECK(text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos, text);
  if (nb::http::is_header_name(text)) NB_FUZZ_CHECK(!text.empty() && text.find_first_of(" :\r\n\t") == std::string_view::npos, text);
  (void)nb::http::is_forbidden_header(text);
  NB_FUZZ_CHECK(nb::http::ascii_lower(text).size() == text.size(), text);
  return 0;
}
