/*
 * Parses addresses with GLib and gives back the text to request, or the reason for refusing. A
 * starting URL goes through first_address; each later hop goes through redirect_target, which
 * resolves it against the address it came from and also holds a chain begun on https to https.
 */
#include "host/services/updater/redirect_rule.h"

#include <glib.h>

#include "host/base/http_uri.h"

namespace nb::updater {
namespace {

// Frees the error, so the caller's pointer must not be used afterwards.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "invalid URL";
  g_clear_error(&error);
  return text;
}

bool is_http(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  return g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0;
}

// Only for URLs with a host, which always have a text.
std::string text_of(GUri* uri) { return uri_text(uri).value_or(""); }

}  // namespace

Outcome<std::string> first_address(std::string_view url) {
  GError* error = nullptr;
  UriPtr uri(g_uri_parse(std::string(url).c_str(), kHttpUriFlags, &error));
  if (!uri) return Failure{error_text(error)};
  if (!is_http(uri.get()))
    return Failure{"Refusing an address that is not http or https: " + std::string(url)};
  // A missing host and an empty one are both refused, which text_of depends on.
  if (!g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get()))
    return Failure{"The address has no host: " + std::string(url)};
  return text_of(uri.get());
}

Outcome<std::string> redirect_target(std::string_view from, std::string_view location,
                                     bool started_secure) {
  GError* error = nullptr;
  UriPtr base(g_uri_parse(std::string(from).c_str(), kHttpUriFlags, &error));
  if (!base) return Failure{error_text(error)};
  UriPtr next(g_uri_parse_relative(base.get(), std::string(location).c_str(), kHttpUriFlags,
                                   &error));
  if (!next) return Failure{"Invalid redirect address: " + error_text(error)};
  const bool https = g_strcmp0(g_uri_get_scheme(next.get()), "https") == 0;
  if (started_secure && !https)
    return Failure{"Refusing a redirect from https to an address that is not https"};
  if (!is_http(next.get()))
    return Failure{"Refusing a redirect to an address that is not http or https"};
  if (!g_uri_get_host(next.get()) || !*g_uri_get_host(next.get()))
    return Failure{"Invalid redirect address: no host"};
  return text_of(next.get());
}

}  // namespace nb::updater
