// The cookie file, line by line. What the reader takes, the writer writes
// so that it reads back the same.
#include "host/base/split.h"
#include "host/services/http/cookie_file.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (auto line : nb::split_at(nb::fuzz::text_of(data, size), '\n')) {
    auto cookie = nb::http::parse_cookie_line(line);
    if (!cookie) continue;
    const std::string written = nb::http::format_cookie_line(*cookie);
    auto again = nb::http::parse_cookie_line(written);
    NB_FUZZ_CHECK(again, written);
    NB_FUZZ_CHECK(nb::http::format_cookie_line(*again) == written, written);
    NB_FUZZ_CHECK(again->name == cookie->name && again->value == cookie->value, written);
  }
  return 0;
}
