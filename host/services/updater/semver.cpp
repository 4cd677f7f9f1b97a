/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from the right, build
 * metadata first, then the pre-release, then the three numbers, and gives nothing if any piece
 * breaks the rules. Ordering goes from the left, and a later piece counts only when all before it
 * tie. Build metadata takes part as the last tie-break, although Semantic Versioning leaves it out
 * of precedence.
 */
#include "host/services/updater/semver.h"

#include <algorithm>
#include <charconv>

namespace nb {
namespace {

// The empty test is needed because all_of is true for an empty range.
bool is_numeric(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// "0" is accepted and "01" is not. A number above 64 bits, such as 18446744073709551616, makes
// from_chars fail and is refused, not wrapped.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  if (!is_numeric(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

// numeric_rule refuses leading zeros in all-digit parts; it is on for pre-releases and off for
// build metadata. Empty parts fail, so "a..b" and a bare trailing "-" or "+" are refused.
std::optional<std::vector<std::string>> split_identifiers(std::string_view s, bool numeric_rule) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!is_identifier(part)) return std::nullopt;
    if (numeric_rule && is_numeric(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    parts.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// "007" becomes "7", and all zeros become empty, which is shorter than any other number and so
// orders below it.
std::string_view strip_zeros(std::string_view digits) {
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// Identifier lists compared one by one: numbers numerically, numbers below
// text, text in ASCII order; a shorter list that is a prefix orders first.
int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool an = is_numeric(a[i]), bn = is_numeric(b[i]);
    int c;
    if (an && bn) {
      // Build metadata may carry leading zeros ("001" is 1); compare digits
      // without them, by length first so numbers of any size order right.
      std::string_view x = strip_zeros(a[i]), y = strip_zeros(b[i]);
      // "10" is above "9" because it is longer; at equal length, text order is number order.
      // Nothing is converted, so no number is too big.
      c = x.size() != y.size() ? compare_numbers(x.size(), y.size()) : x.compare(y);
    } else if (an != bn) {
      c = an ? -1 : 1;
    } else {
      c = a[i].compare(b[i]);
    }
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return compare_numbers(a.size(), b.size());
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::optional<Semver> Semver::parse(std::string_view text) {
  Semver v;
  // Build metadata has to be cut off first, since it may hold dashes: in "1.0.0+a-b" the dash does
  // not start a pre-release.
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = split_identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  // Only the first dash divides; "1.0.0-a-b" has the pre-release "a-b".
  std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    auto pre = split_identifiers(text.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = text.find('.');
    if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
    auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *fields[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return v;
}

std::string Semver::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + join(pre);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

int compare(const Semver& a, const Semver& b) {
  if (int c = compare_numbers(a.major, b.major)) return c;
  if (int c = compare_numbers(a.minor, b.minor)) return c;
  if (int c = compare_numbers(a.patch, b.patch)) return c;
  // A release orders above its own pre-releases: 1.0.0 is above 1.0.0-rc.1. The list comparison
  // alone would put the empty list first.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_identifiers(a.pre, b.pre)) return c;
  // Build metadata breaks the last tie: none orders below any.
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  // A result of 0 does not mean equal text: "1.0.0+001" and "1.0.0+1" tie.
  return compare_identifiers(a.build, b.build);
}

}  // namespace nb
