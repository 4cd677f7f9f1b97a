// RFC 3339 date-times, as a release manifest's `pub_date` carries them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/base/outcome.h"

namespace nb::updater {

struct DateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC
};

// Strict RFC 3339 ("2024-05-01T10:00:00Z", "2024-05-01t10:00:00.5+02:00"),
// fractions kept to the nanosecond; a failure carries the reason.
Outcome<DateTime> parse_rfc3339(std::string_view text);

// The canonical form: upper-case "T", fraction without trailing zeros, "Z"
// for a zero offset.
std::string format_rfc3339(const DateTime& t);

}  // namespace nb::updater
