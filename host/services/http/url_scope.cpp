#include "host/services/http/url_scope.h"

#include "host/base/glib_ptr.h"
#include "host/base/glob.h"
#include "host/base/http_uri.h"
#include "host/base/split.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace nb::http {
namespace {

// Spaces, control characters and bytes above 0x7E percent-encoded before
// GUri reads the text (GLib versions differ in which parts of a URL they
// take such bytes in raw). Percent signs stay as written.
std::string encode_raw_bytes(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c > 0x20 && c < 0x7F) {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

UriPtr parse_absolute(const std::string& text) {
  return UriPtr(g_uri_parse(text.c_str(), kHttpUriFlags, nullptr));
}

// GUri turns an internationalised host name into its ASCII form; such names
// (written raw or percent-encoded) have never passed the allow-list.
bool host_written_in_ascii(const std::string& text) {
  gchar* host = nullptr;
  auto flags = static_cast<GUriFlags>(kHttpUriFlags | G_URI_FLAGS_NON_DNS);
  if (!g_uri_split(text.c_str(), flags, nullptr, nullptr, &host, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    return false;
  }
  GCharPtr owned(host);
  return host && !g_hostname_is_non_ascii(host);
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }


// One part of an IPv4 address as URLs may write it: decimal, 0x hex or
// 0-prefixed octal. A bare "0x" is no number to inet_aton, so none here.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && part[1] == 'x') {
    base = 16;
    part.remove_prefix(2);
    if (part.empty()) return std::nullopt;
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = is_digit(c) ? c - '0' : is_hex(c) ? c - 'a' + 10 : 99;
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return value;
}

enum class HostKind { domain, ipv4, invalid };

// Classifies a lower-case host the way URLs do: a host whose last label is a
// number is an IPv4 address (or invalid), anything else a domain name. On
// ipv4, `host` is rewritten to dotted decimal: the address glibc's inet_aton
// reads from the same text (a trailing dot aside, which it refuses), so a
// name the resolver would take as an address is checked as that address.
HostKind classify_host(std::string& host) {
  std::string_view view = host;
  if (!view.empty() && view.back() == '.') view.remove_suffix(1);
  auto parts = split_at(view, '.');
  std::string_view last = parts.back();
  bool numeric_last = !last.empty() && (std::all_of(last.begin(), last.end(), is_digit) ||
                                        (last.size() >= 2 && last.substr(0, 2) == "0x" &&
                                         std::all_of(last.begin() + 2, last.end(), is_hex)));
  if (!numeric_last) return HostKind::domain;
  if (parts.size() > 4) return HostKind::invalid;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = ipv4_number(part);
    if (!n) return HostKind::invalid;
    numbers.push_back(*n);
  }
  std::uint64_t address = 0;
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return HostKind::invalid;
    address |= numbers[i] << (8 * (3 - i));
  }
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return HostKind::invalid;
  address |= numbers.back();
  host = std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
  return HostKind::ipv4;
}

bool valid_domain(std::string_view host) {
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || c == '-' || c == '.' || c == '_';
  });
}

bool is_ipv4_range(std::string_view hostname) {
  auto labels = split_at(hostname, '.');
  return labels.size() == 4 && std::all_of(labels.begin(), labels.end(), [](std::string_view l) {
           return l == "*" || (!l.empty() && std::all_of(l.begin(), l.end(), is_digit));
         });
}

}  // namespace

std::string url_scheme(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  auto scheme = url.substr(0, colon);
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(scheme[0])) return {};
  for (char c : scheme) {
    if (!alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return lower(scheme);
}

std::optional<RequestUrl> parse_request_url(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  const std::string input = encode_raw_bytes(text);
  UriPtr uri = parse_absolute(input);
  if (!uri) return std::nullopt;
  const char* parsed_host = g_uri_get_host(uri.get());
  if (!parsed_host || !*parsed_host || !host_written_in_ascii(input)) return std::nullopt;

  RequestUrl result;
  result.scheme = g_uri_get_scheme(uri.get());  // lower case already
  // The host the request is made to: GUri's, except that an IPv4 address
  // written another way becomes dotted decimal.
  std::string host = parsed_host;
  if (host.find(':') != std::string::npos) {
    result.host = "[" + lower(host) + "]";  // an IPv6 literal, checked by GUri
  } else {
    result.host = lower(host);
    switch (classify_host(result.host)) {
      case HostKind::invalid: return std::nullopt;
      case HostKind::ipv4: result.host_is_ipv4 = true; break;
      case HostKind::domain:
        if (!valid_domain(result.host)) return std::nullopt;
        break;
    }
    host = result.host;
  }
  int port = g_uri_get_port(uri.get());
  if (port == default_port(result.scheme)) port = -1;
  result.port = port == -1 ? "" : std::to_string(port);
  result.path = g_uri_get_path(uri.get());
  if (result.path.empty()) result.path = "/";

  UriPtr request(g_uri_build_with_user(kHttpUriFlags, result.scheme.c_str(), g_uri_get_user(uri.get()),
                                       g_uri_get_password(uri.get()), g_uri_get_auth_params(uri.get()),
                                       host.c_str(), port, g_uri_get_path(uri.get()),
                                       g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
  GCharPtr href(g_uri_to_string(request.get()));
  // The text handed to the HTTP client must lead back to the host checked.
  UriPtr again = href ? parse_absolute(href.get()) : nullptr;
  if (!again || g_strcmp0(g_uri_get_host(again.get()), host.c_str()) != 0 ||
      g_uri_get_port(again.get()) != g_uri_get_port(request.get()) ||
      g_strcmp0(g_uri_get_scheme(again.get()), result.scheme.c_str()) != 0) {
    return std::nullopt;
  }
  result.href = href.get();
  return result;
}

std::optional<std::string> resolve_location(std::string_view base, std::string_view location) {
  UriPtr from = parse_absolute(encode_raw_bytes(base));
  if (!from) return std::nullopt;
  UriPtr hop(g_uri_parse_relative(from.get(), encode_raw_bytes(location).c_str(), kHttpUriFlags, nullptr));
  if (!hop) return std::nullopt;
  return uri_text(hop.get());
}

UrlPattern::UrlPattern(std::string_view pattern) {
  auto fail = [&] { throw std::runtime_error("invalid URL pattern: " + std::string(pattern)); };
  auto sep = pattern.find("://");
  if (sep == std::string_view::npos || sep == 0) fail();
  protocol_ = lower(pattern.substr(0, sep));
  auto rest = pattern.substr(sep + 3);
  auto path_at = rest.find('/');
  auto authority = rest.substr(0, path_at);
  pathname_ = path_at == std::string_view::npos ? "" : std::string(rest.substr(path_at));
  if (pathname_ == "/") pathname_.clear();
  if (authority.find_first_of("@?#[]") != std::string_view::npos) fail();
  auto colon = authority.find(':');
  hostname_ = lower(authority.substr(0, colon));
  if (colon != std::string_view::npos) port_ = std::string(authority.substr(colon + 1));
  if (hostname_.empty()) fail();
  ipv4_range_ = is_ipv4_range(hostname_);
}

bool UrlPattern::matches(const RequestUrl& url) const {
  if (url.scheme != protocol_) return false;
  if (port_ != "*" && url.port != port_) return false;
  if (!pathname_.empty() && !glob_match(pathname_, url.path, Glob::StarOnly)) return false;
  if (!ipv4_range_) return glob_match(hostname_, url.host, Glob::StarOnly);
  if (!url.host_is_ipv4) return false;
  auto want = split_at(hostname_, '.');
  auto have = split_at(url.host, '.');
  for (std::size_t i = 0; i < 4; ++i) {
    if (want[i] != "*" && want[i] != have[i]) return false;
  }
  return true;
}

UrlScope::UrlScope(const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) allow_.emplace_back(pattern);
}

bool UrlScope::allows(const RequestUrl& url) const {
  return std::any_of(allow_.begin(), allow_.end(),
                     [&](const UrlPattern& pattern) { return pattern.matches(url); });
}

bool UrlScope::allows(std::string_view url) const {
  auto parsed = parse_request_url(url);
  return parsed && allows(*parsed);
}

}  // namespace nb::http
