#include "host/services/http/cookie_file.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "host/base/split.h"

namespace nb::http {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

bool is_true(std::string_view field) {
  return field.size() == 4 && (field[0] | 0x20) == 't' && (field[1] | 0x20) == 'r' &&
         (field[2] | 0x20) == 'u' && (field[3] | 0x20) == 'e';
}

// No cookie name or value holds a control character; a carriage return at
// the end of one would also be lost when the line is read back.
bool has_control(std::string_view field) {
  return std::any_of(field.begin(), field.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Tab-separated fields; empty ones are skipped, as strtok does.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (auto field : split_at(line, '\t')) {
    if (!field.empty()) fields.push_back(field);
  }
  return fields;
}

}  // namespace

std::optional<CookieLine> parse_cookie_line(std::string_view line) {
  CookieLine cookie;
  if (line.starts_with(kHttpOnlyPrefix)) {
    line.remove_prefix(kHttpOnlyPrefix.size());
    cookie.http_only = true;
  }
  if (line.empty() || line.front() == '#') return std::nullopt;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);

  // The form this program writes: exactly seven fields, where an empty name
  // (a nameless cookie) or an empty value keeps its place.
  auto fields = split_at(line, '\t');
  const bool written_whole = fields.size() == 7 && std::none_of(fields.begin(), fields.begin() + 5,
                                                                [](std::string_view f) { return f.empty(); });
  if (!written_whole) fields = fields_of(line);
  // Old files may leave the path out: the third field is then the secure flag.
  if (fields.size() >= 3 && (fields[2] == "TRUE" || fields[2] == "FALSE")) fields.insert(fields.begin() + 2, "/");
  if (fields.size() == 6) fields.push_back("");
  if (fields.size() != 7) return std::nullopt;

  std::string_view domain = fields[0];
  if (domain.starts_with('.')) domain.remove_prefix(1);
  // No host name starts with a dot or "#": a second dot would read as the
  // subdomain mark once the cookie is back in the jar, and a "#" would be
  // written back as a comment (or as the HttpOnly mark).
  if (domain.empty() || domain.starts_with('.') || domain.starts_with('#')) return std::nullopt;
  cookie.domain = std::string(domain);
  cookie.include_subdomains = is_true(fields[1]);
  cookie.path = std::string(fields[2]);
  cookie.secure = is_true(fields[3]);
  const std::string_view expires = fields[4];
  auto [end, error] = std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires);
  if (error != std::errc() || end != expires.data() + expires.size() || cookie.expires < 0) return std::nullopt;
  if (has_control(fields[5]) || has_control(fields[6])) return std::nullopt;
  cookie.name = std::string(fields[5]);
  cookie.value = std::string(fields[6]);
  return cookie;
}

std::string format_cookie_line(const CookieLine& cookie) {
  std::string line;
  if (cookie.http_only) line += kHttpOnlyPrefix;
  if (cookie.include_subdomains) line += '.';
  line += cookie.domain;
  line += cookie.include_subdomains ? "\tTRUE\t" : "\tFALSE\t";
  line += cookie.path.empty() ? "/" : cookie.path;
  line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
  line += std::to_string(cookie.expires);
  line += '\t';
  line += cookie.name;
  line += '\t';
  line += cookie.value;
  return line;
}

}  // namespace nb::http
