#include "host/services/updater/rfc3339.h"

#include <cstdio>

namespace nb::updater {
namespace {

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool digits(int count, int& out) {
    if (pos_ + count > s_.size()) return false;
    int v = 0;
    for (int i = 0; i < count; ++i) {
      char c = s_[pos_ + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    pos_ += count;
    out = v;
    return true;
  }
  bool literal(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    return false;
  }
  bool either(char a, char b) { return literal(a) || literal(b); }
  bool at_end() const { return pos_ == s_.size(); }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void skip() { ++pos_; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

Failure fail(const char* reason) { return Failure{reason}; }

}  // namespace

Outcome<DateTime> parse_rfc3339(std::string_view text) {
  Reader r(text);
  DateTime t;
  if (!r.digits(4, t.year)) return fail("the year is not four digits");
  if (!r.literal('-') || !r.digits(2, t.month)) return fail("the month is not two digits");
  if (t.month < 1 || t.month > 12) return fail("the month is out of range");
  if (!r.literal('-') || !r.digits(2, t.day)) return fail("the day is not two digits");
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return fail("the day is out of range");
  if (!r.either('T', 't')) return fail("expected `T` between the date and the time");
  if (!r.digits(2, t.hour) || !r.literal(':') || !r.digits(2, t.minute) || !r.literal(':') ||
      !r.digits(2, t.second))
    return fail("the time is not in the form hh:mm:ss");
  // A leap second (60) is allowed by the format.
  if (t.hour > 23 || t.minute > 59 || t.second > 60) return fail("the time is out of range");
  if (r.literal('.')) {
    int count = 0;
    std::uint32_t ns = 0;
    while (r.peek() >= '0' && r.peek() <= '9') {
      if (count < 9) ns = ns * 10 + static_cast<std::uint32_t>(r.peek() - '0');
      ++count;
      r.skip();
    }
    if (count == 0) return fail("expected digits after the decimal point");
    for (int i = count; i < 9; ++i) ns *= 10;
    t.nanosecond = ns;
  }
  if (r.either('Z', 'z')) {
    t.offset_minutes = 0;
  } else {
    char sign = r.peek();
    if (sign != '+' && sign != '-') return fail("expected a UTC offset (`Z` or ±hh:mm)");
    r.skip();
    int oh = 0, om = 0;
    if (!r.digits(2, oh) || !r.literal(':') || !r.digits(2, om) || oh > 23 || om > 59)
      return fail("the UTC offset is not in the form ±hh:mm");
    t.offset_minutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
  }
  if (!r.at_end()) return fail("unexpected characters after the date-time");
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
