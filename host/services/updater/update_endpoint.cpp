#include "host/services/updater/update_endpoint.h"

#include <curl/curl.h>

#include <memory>

namespace nb::updater {
namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlString {
  char* text = nullptr;
  ~CurlString() { curl_free(text); }
};

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Parses `url`; on success returns the handle, on failure the parser's text.
Outcome<UrlHandle> parse_url(const std::string& url) {
  UrlHandle h(curl_url());
  CURLUcode rc = curl_url_set(h.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return Failure{std::string("invalid URL: ") + curl_url_strerror(rc)};
  return h;
}

std::string part(CURLU* h, CURLUPart which) {
  CurlString s;
  if (curl_url_get(h, which, &s.text, 0) != CURLUE_OK || !s.text) return {};
  return s.text;
}

bool is_loopback_host(std::string host) {
  for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (host == "localhost" || host == "[::1]") return true;
  return host.rfind("127.", 0) == 0 &&
         host.find_first_not_of("0123456789.") == std::string::npos;
}

// https, or in a development build plain http to a loopback host.
Outcome<bool> is_secure_enough(const std::string& url, bool development_build) {
  auto parsed = parse_url(url);
  if (!parsed) return parsed.failure();
  std::string scheme = part(parsed->get(), CURLUPART_SCHEME);
  if (scheme == "https") return true;
  return development_build && scheme == "http" &&
         is_loopback_host(part(parsed->get(), CURLUPART_HOST));
}

}  // namespace

std::string default_endpoint(std::string_view backend_url) {
  return std::string(backend_url) + "/desktop/update/{{target}}/{{arch}}/{{current_version}}";
}

std::vector<std::string> platform_keys() {
  std::string os_arch = std::string(kTarget) + "-" + std::string(kArch);
  return {os_arch + "-" + std::string(kBundleType), os_arch};
}

std::string encode_version(std::string_view version) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : version) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '+') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

Outcome<std::string> build_check_url(std::string_view endpoint, const EndpointValues& values) {
  auto parsed = parse_url(std::string(endpoint));
  if (!parsed) return parsed.failure();
  // The serialised form may carry the path placeholders percent-encoded or
  // not, depending on the parser; both spellings are filled in.
  std::string url = part(parsed->get(), CURLUPART_URL);
  if (url.empty()) url = std::string(endpoint);
  const std::string version = encode_version(values.version);
  const std::pair<std::string_view, const std::string*> fills[] = {
      {"current_version", &version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  };
  for (auto [name, value] : fills)
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", *value);
  for (auto [name, value] : fills) replace_all(url, "{{" + std::string(name) + "}}", *value);
  auto check = parse_url(url);
  if (!check) return check.failure();
  return url;
}

Outcome<Done> validate_endpoints(const std::vector<std::string>& endpoints,
                                 bool development_build) {
  for (const auto& endpoint : endpoints) {
    auto secure = is_secure_enough(endpoint, development_build);
    if (!secure) return secure.failure();
    if (!*secure)
      return Failure{"The configured updater endpoint must use a secure protocol like `https`."};
  }
  return Done{};
}

Outcome<Done> validate_download_url(const std::string& url, bool development_build) {
  auto secure = is_secure_enough(url, development_build);
  if (!secure) return secure.failure();
  if (!*secure) return Failure{"The update download URL must use https"};
  return Done{};
}

}  // namespace nb::updater
