// The request rules of the Fetch standard the host applies to the page's
// requests: method tokens, header names and values, forbidden headers.
// Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nb::http {

// The method as sent: a token, with DELETE, GET, HEAD, OPTIONS, POST and PUT
// upper-cased whatever their case; nothing when `method` is not a token.
std::optional<std::string> normalize_method(std::string_view method);

bool is_header_name(std::string_view name);
// Visible ASCII, bytes 0x80 and above, blanks and tabs; no other control
// character and no DEL (so no CR LF header injection).
bool is_header_value(std::string_view value);
// Names the page may not set (compared case-insensitively): the host or the
// client owns them.
bool is_forbidden_header(std::string_view name);

std::string ascii_lower(std::string_view text);

}  // namespace nb::http
