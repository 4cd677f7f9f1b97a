// How a request follows a redirect (libcurl's rules, which the page has
// always had): which answers are followed, the method of the next hop, and
// which of the page's headers go along. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/services/http/request_record.h"

namespace nb::http {

inline constexpr std::uint64_t kDefaultRedirects = 10;

// Whether redirects are followed at all, and how many.
bool follows_redirects(const PreparedRequest& request);
std::uint64_t redirect_limit(const PreparedRequest& request);

// Every 3xx answer with a Location is followed, except 304.
bool is_followed_redirect(long status);

// 301 and 302 turn POST into GET; 303 turns anything but HEAD into GET. A
// hop whose method changed sends no body.
std::string redirect_method(long status, std::string_view method);

// The page's credentials (authorization) go only to the scheme, host and
// port the page asked for.
bool same_origin(const RequestUrl& a, const RequestUrl& b);

// A hop from https to anything else is refused as a hop off the allow-list
// is: what went under TLS (a 307 or 308 sends the body again) never goes
// out in clear.
bool leaves_tls(const RequestUrl& from, const RequestUrl& to);

}  // namespace nb::http
