#include "host/services/updater/update_endpoint.h"

#include <gio/gio.h>

#include "host/base/glib_ptr.h"
#include "host/base/http_uri.h"

namespace nb::updater {
namespace {

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Parses `url` as libsoup will; on failure gives the parser's text.
Outcome<UriPtr> parse_url(const std::string& url) {
  GError* error = nullptr;
  UriPtr uri(g_uri_parse(url.c_str(), kHttpUriFlags, &error));
  if (!uri) {
    std::string text = std::string("invalid URL: ") + error->message;
    g_error_free(error);
    return Failure{std::move(text)};
  }
  return uri;
}

// A host the resolver takes for this machine without asking anyone:
// "localhost" or an address in 127.0.0.0/8 or ::1 written the standard way.
// Other spellings ("127.0.0.1.", "127.1") are names or refused lookups to
// libsoup, not this machine.
bool is_loopback_host(const char* host) {
  if (!host) return false;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  GObjectPtr<GInetAddress> address(g_inet_address_new_from_string(host));
  return address && g_inet_address_get_is_loopback(address.get());
}

// https, or in a development build plain http to a loopback host.
Outcome<bool> is_secure_enough(const std::string& url, bool development_build) {
  auto parsed = parse_url(url);
  if (!parsed) return parsed.failure();
  const char* scheme = g_uri_get_scheme(parsed->get());
  if (g_strcmp0(scheme, "https") == 0) return true;
  return development_build && g_strcmp0(scheme, "http") == 0 && is_loopback_host(g_uri_get_host(parsed->get()));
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
  auto serialised = uri_text(parsed->get());
  if (!serialised) return Failure{"invalid URL: " + std::string(endpoint)};
  std::string url = std::move(*serialised);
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
