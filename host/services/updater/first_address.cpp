#include "host/services/updater/first_address.h"

#include <glib.h>

#include "host/base/http_uri.h"

namespace nb::updater {

Outcome<http::RequestUrl> first_address(std::string_view url) {
  const std::string text(url);
  GError* error = nullptr;
  UriPtr uri(g_uri_parse(text.c_str(), kHttpUriFlags, &error));
  if (!uri) {
    std::string reason = error ? error->message : "invalid URL";
    g_clear_error(&error);
    return Failure{reason};
  }
  const std::string scheme = http::url_scheme(text);
  if (scheme != "http" && scheme != "https")
    return Failure{"Refusing an address that is not http or https: " + text};
  auto parsed = http::parse_request_url(text);
  if (!parsed) return Failure{"The address has no host: " + text};
  return *parsed;
}

}  // namespace nb::updater
