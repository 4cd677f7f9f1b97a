// The version and date readers. What they accept, their writers write so
// that it reads back the same.
#include <string>

#include "host/services/updater/rfc3339.h"
#include "host/services/updater/semver.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first field is tried as a version and as a date; the second only serves as another version
  // to compare with.
  auto f = nb::fuzz::fields(nb::fuzz::text_of(data, size), 2);
  if (auto version = nb::Semver::parse(f[0])) {
    const std::string text = version->to_string();
    auto again = nb::Semver::parse(text);
    // Text is compared besides order, since SemVer precedence ignores build metadata.
    NB_FUZZ_CHECK(again && nb::compare(*again, *version) == 0 && again->to_string() == text, text);
    // Swapping the operands must flip the sign: 1 against -1, or 0 both ways.
    if (auto other = nb::Semver::parse(f[1]))
      NB_FUZZ_CHECK(nb::compare(*version, *other) == -nb::compare(*other, *version), text);
  }
  if (auto date = nb::updater::parse_rfc3339(f[0])) {
    // Second 60 is a leap second, which RFC 3339 allows.
    NB_FUZZ_CHECK(date->second <= 60 && date->month >= 1 && date->month <= 12, f[0]);
    const std::string text = nb::updater::format_rfc3339(*date);
    auto again = nb::updater::parse_rfc3339(text);
    NB_FUZZ_CHECK(again && nb::updater::format_rfc3339(*again) == text, text);
  }
  return 0;
}
