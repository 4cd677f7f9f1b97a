#include "host/services/http/url_scope.h"

#include "host/base/glob.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace nb::http {
namespace {

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

std::optional<std::string> get_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string result(text);
  curl_free(text);
  return result;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// One part of an IPv4 address as URLs may write it: decimal, 0x hex or
// 0-prefixed octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && part[1] == 'x') {
    base = 16;
    part.remove_prefix(2);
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
// ipv4, `host` is rewritten to dotted decimal.
HostKind classify_host(std::string& host) {
  std::string_view view = host;
  if (!view.empty() && view.back() == '.') view.remove_suffix(1);
  auto parts = split(view, '.');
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
  auto labels = split(hostname, '.');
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
  CurlUrl url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_URLENCODE) !=
      CURLUE_OK) {
    return std::nullopt;
  }
  RequestUrl result;
  auto scheme = get_part(url.get(), CURLUPART_SCHEME);
  auto host = get_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  result.scheme = lower(*scheme);
  result.host = lower(*host);
  if (result.host.front() != '[') {
    switch (classify_host(result.host)) {
      case HostKind::invalid: return std::nullopt;
      case HostKind::ipv4: result.host_is_ipv4 = true; break;
      case HostKind::domain:
        if (!valid_domain(result.host)) return std::nullopt;
        break;
    }
  }
  if (curl_url_set(url.get(), CURLUPART_HOST, result.host.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  result.port = get_part(url.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT).value_or("");
  result.path = get_part(url.get(), CURLUPART_PATH).value_or("/");
  auto href = get_part(url.get(), CURLUPART_URL);
  if (!href) return std::nullopt;
  result.href = *href;
  return result;
}

std::optional<std::string> resolve_location(std::string_view base, std::string_view location) {
  CurlUrl url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  const std::string target(location);
  for (unsigned flags : {CURLU_URLENCODE | CURLU_ALLOW_SPACE,
                         CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME}) {
    if (curl_url_set(url.get(), CURLUPART_URL, target.c_str(), flags) == CURLUE_OK) {
      return get_part(url.get(), CURLUPART_URL);
    }
  }
  return std::nullopt;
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
  auto want = split(hostname_, '.');
  auto have = split(url.host, '.');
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
