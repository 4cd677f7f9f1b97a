// The HTTP allow-list: URL patterns in URL Pattern syntax ("http://10.*.*.*:*/*",
// "https://*.example.com/*") and the URL check every page request passes first.
// Portable; URLs are parsed with GLib's GUri and the flags libsoup parses
// them with, so that the host checked is the host the request goes to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb::http {

// An absolute http(s) URL reduced to what the allow-list looks at. The host is
// lower case; an IPv4 address is in dotted decimal form whatever way the URL
// wrote it (0x7f.1, 2130706433, a trailing dot); a default port is "".
struct RequestUrl {
  std::string scheme;
  std::string host;
  std::string port;
  std::string path;
  bool host_is_ipv4 = false;
  // The URL as it will be requested, with the normalised host.
  std::string href;
};

// Parses an absolute URL; nothing when it is not one.
std::optional<RequestUrl> parse_request_url(std::string_view url);

// The scheme of an absolute URL, lower case; "" when there is none.
std::string url_scheme(std::string_view url);

// Where a redirect's Location leads from `base`, resolved as libsoup resolves
// it (relative references; spaces, control characters and raw bytes
// percent-encoded). Other schemes resolve too, so they can be named when
// refused. Nothing when it does not resolve at all (libsoup does not follow
// such a Location either). A hop to follow is requested as the `href` of
// the RequestUrl that passed the check, not as libsoup would resolve the
// Location by itself: for "http://127.0.0.1./" the check and the href name
// 127.0.0.1, while libsoup's resolver would look the name up in DNS.
std::optional<std::string> resolve_location(std::string_view base, std::string_view location);

// One allow-list entry. Username, password, query and fragment are
// wildcards; a missing port means the scheme's default port; a missing path
// or "/" means any path. A `*` matches any run of characters, except in a
// hostname made of four numeric-or-`*` labels: such an entry names an IPv4
// range and matches only IPv4 addresses, one octet per `*` (so
// "192.168.*.*" never matches the DNS name 192.168.example.net).
class UrlPattern {
 public:
  // Throws std::runtime_error when `pattern` is not of that form.
  explicit UrlPattern(std::string_view pattern);
  bool matches(const RequestUrl& url) const;

 private:
  std::string protocol_;
  std::string hostname_;
  std::string port_;
  std::string pathname_;
  bool ipv4_range_ = false;
};

class UrlScope {
 public:
  explicit UrlScope(const std::vector<std::string>& patterns);
  bool allows(const RequestUrl& url) const;
  // An absolute URL text: parsed, then checked as above.
  bool allows(std::string_view url) const;

 private:
  std::vector<UrlPattern> allow_;
};

}  // namespace nb::http
