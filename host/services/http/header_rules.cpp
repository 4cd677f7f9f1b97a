/*
 * Plain ASCII checks and case changes for methods and header names, with no locale involved.
 * Methods and header names both come down to is_token, which refuses empty text, while the
 * forbidden-name test folds case through ascii_lower before it looks anything up.
 */
#include "host/services/http/header_rules.h"

#include <algorithm>
#include <array>

namespace nb::http {
namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Capitals lie 32 below their small letters ('A' 65, 'a' 97); bytes of 0x80 and above pass
    // unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::optional<std::string> normalize_method(std::string_view method) {
  if (!is_token(method)) return std::nullopt;
  std::string upper(method);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  for (std::string_view known : {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"}) {
    if (upper == known) return upper;
  }
  // Other tokens keep their case: "patch" stays "patch", while "post" has already returned as
  // "POST".
  return std::string(method);
}

bool is_header_name(std::string_view name) { return is_token(name); }

bool is_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    // Where char is signed, byte 0xE9 would be negative and fail the 0x20 test without this cast.
    // An empty value passes.
    auto c = static_cast<unsigned char>(ch);
    return c == '\t' || (c >= 0x20 && c != 0x7F);
  });
}

bool is_forbidden_header(std::string_view name) {
  // Entries must be lower case, since they are compared with the folded name.
  static constexpr std::array<std::string_view, 19> kForbidden = {
      "accept-charset", "accept-encoding", "access-control-request-headers",
      "access-control-request-method", "connection", "content-length", "cookie", "date", "dnt",
      "expect", "host", "origin", "referer", "set-cookie", "te", "trailer", "transfer-encoding",
      "upgrade", "via"};
  std::string lower = ascii_lower(name);
  if (lower.starts_with("proxy-") || lower.starts_with("sec-")) return true;
  return std::find(kForbidden.begin(), kForbidden.end(), lower) != kForbidden.end();
}

}  // namespace nb::http
