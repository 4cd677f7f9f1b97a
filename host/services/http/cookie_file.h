// The lines of the cookie file: the Netscape cookie-file format as libcurl
// and browsers write it (tab-separated domain, subdomain flag, path, secure
// flag, expiry, name, value; "#HttpOnly_" before the domain of an HttpOnly
// cookie; expiry 0 for a session cookie). Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nb::http {

struct CookieLine {
  std::string domain;  // without a leading dot
  bool include_subdomains = false;
  std::string path = "/";
  bool secure = false;
  std::int64_t expires = 0;  // seconds since the epoch; 0: a session cookie
  std::string name;
  std::string value;
  bool http_only = false;
};

// One line of the file; nothing for comments, blank lines and lines that are
// not a cookie. Read as libcurl reads them: runs of tabs count as one, a
// missing path means "/", a missing value means "".
std::optional<CookieLine> parse_cookie_line(std::string_view line);

// The line for `cookie`, without the line break.
std::string format_cookie_line(const CookieLine& cookie);

// The first line of every file written.
inline constexpr std::string_view kCookieFileHeader = "# Netscape HTTP Cookie File\n";

}  // namespace nb::http
