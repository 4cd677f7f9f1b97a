#include "host/services/updater/rfc3339.h"

#include <glib.h>

#include <cctype>
#include <cstdio>

namespace nb::updater {
namespace {

// `d` stands for a digit; anything else must be there as written, `T` and
// `Z` in either case.
bool has_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (shape[i] == 'd' ? !std::isdigit(c) : std::toupper(c) != shape[i]) return false;
  }
  return true;
}

}  // namespace

// GLib's ISO 8601 parser takes more than RFC 3339 allows (week and ordinal
// dates, the form without separators, a space for `T`, an offset of hours
// only or of 24 hours), so the shape is checked here and GLib checks the
// calendar and the clock. GLib keeps microseconds and reads a leap second
// as :59, so the fraction and a second of 60 are taken from the text.
Outcome<DateTime> parse_rfc3339(std::string_view text) {
  constexpr std::string_view kHead = "dddd-dd-ddTdd:dd:dd";
  if (!has_shape(text.substr(0, kHead.size()), kHead))
    return Failure{"not a date and time of the form yyyy-mm-ddThh:mm:ss"};
  std::string_view rest = text.substr(kHead.size());
  std::string_view fraction;
  if (rest.starts_with('.')) {
    const auto digits = rest.find_first_not_of("0123456789", 1);
    fraction = rest.substr(1, digits == std::string_view::npos ? rest.size() - 1 : digits - 1);
    if (fraction.empty()) return Failure{"expected digits after the decimal point"};
    rest.remove_prefix(1 + fraction.size());
  }
  const bool utc = has_shape(rest, "Z");
  if (!utc && !has_shape(rest, "+dd:dd") && !has_shape(rest, "-dd:dd"))
    return Failure{"expected a UTC offset (`Z` or ±hh:mm) at the end"};
  if (!utc && rest.substr(1, 2) > "23") return Failure{"the UTC offset is out of range"};

  // GLib reads every second past 59 as :59; only 60, a leap second, exists.
  if (text.substr(17, 2) > "60") return Failure{"the date, the time or the UTC offset is out of range"};
  const bool leap_second = text.substr(17, 2) == "60";
  std::string checked(text.substr(0, 17));
  checked[10] = 'T';
  checked += leap_second ? "59" : std::string(text.substr(17, 2));
  checked += utc ? std::string("Z") : std::string(rest);
  GDateTime* parsed = g_date_time_new_from_iso8601(checked.c_str(), nullptr);
  if (!parsed) return Failure{"the date, the time or the UTC offset is out of range"};
  DateTime t;
  t.year = g_date_time_get_year(parsed);
  t.month = g_date_time_get_month(parsed);
  t.day = g_date_time_get_day_of_month(parsed);
  t.hour = g_date_time_get_hour(parsed);
  t.minute = g_date_time_get_minute(parsed);
  t.second = leap_second ? 60 : g_date_time_get_second(parsed);
  t.offset_minutes = static_cast<int>(g_date_time_get_utc_offset(parsed) / G_TIME_SPAN_MINUTE);
  g_date_time_unref(parsed);
  for (std::size_t i = 0; i < 9; ++i)
    t.nanosecond = t.nanosecond * 10 + (i < fraction.size() ? static_cast<std::uint32_t>(fraction[i] - '0') : 0);
  return t;
}

std::string format_rfc3339(const DateTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  std::string out = buf;
  if (t.nanosecond) {
    std::snprintf(buf, sizeof buf, "%09u", t.nanosecond);
    std::string frac = buf;
    frac.erase(frac.find_last_not_of('0') + 1);
    out += "." + frac;
  }
  if (t.offset_minutes == 0) {
    out += "Z";
  } else {
    int m = t.offset_minutes < 0 ? -t.offset_minutes : t.offset_minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
    out += buf;
  }
  return out;
}

}  // namespace nb::updater
