/*
 * Builds the libsoup message for one hop and reads back what the engine needs from it. Once
 * make_message has succeeded, targets compares the URL as libsoup parsed it with the checked one,
 * and has to be asked before sending. When the head is in, location_of feeds the redirect decision
 * and response_headers fills the page's record of the final answer.
 */
#include "host/services/http/message_soup.h"

#include <cstdlib>
#include <string_view>

#include "host/services/http/header_rules.h"
#include "host/services/http/session_soup.h"

namespace nb::http {
namespace {

// libsoup turns each byte of a header value that is not UTF-8 into U+FFFD.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Only the listed names are lowered, so lower_name must already be in lower case.
bool has_header(const HeaderList& headers, std::string_view lower_name) {
  for (const auto& [name, value] : headers) {
    if (ascii_lower(name) == lower_name) return true;
  }
  return false;
}

}  // namespace

GObjectPtr<SoupMessage> make_message(const std::string& method, const std::string& url, const HeaderList& headers,
                                     const std::vector<std::uint8_t>* body) {
  GObjectPtr<SoupMessage> message(soup_message_new(method.c_str(), url.c_str()));
  if (!message) return message;
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* sent = soup_message_get_request_headers(message.get());
  // Empty values are sent too ("Name: ").
  for (const auto& [name, value] : headers) soup_message_headers_append(sent, name.c_str(), value.c_str());
  // What the page always got unless it asked for something else.
  if (!has_header(headers, "accept")) soup_message_headers_append(sent, "Accept", "*/*");
  // A null body sets none, while an empty vector is still set as a body of zero bytes.
  if (body) {
    // No content type of the client's: the page's own, or none.
    GBytes* bytes = g_bytes_new(body->data(), body->size());
    soup_message_set_request_body_from_bytes(message.get(), nullptr, bytes);
    // The message keeps its own reference to the copied bytes, so the caller's vector need not
    // outlive this call.
    g_bytes_unref(bytes);
  }
  // With null as its data, this handler stays connected when the engine disconnects its own by
  // transfer pointer.
  g_signal_connect(message.get(), "starting", G_CALLBACK(strip_added_headers), nullptr);
  return message;
}

bool targets(SoupMessage* message, const RequestUrl& url) {
  GUri* uri = soup_message_get_uri(message);
  const char* host = g_uri_get_host(uri);
  const char* scheme = g_uri_get_scheme(uri);
  std::string checked_host = url.host;
  // GUri gives an IPv6 host without brackets, so [::1] is compared as ::1.
  if (checked_host.starts_with('[') && checked_host.ends_with(']')) checked_host = checked_host.substr(1, checked_host.size() - 2);
  const int default_port = url.scheme == "https" ? 443 : 80;
  // GUri reports -1 for a missing port; under https, no port and 443 both compare as 443.
  const int port = g_uri_get_port(uri) < 0 ? default_port : g_uri_get_port(uri);
  const int checked_port = url.port.empty() ? default_port : std::atoi(url.port.c_str());
  return scheme && url.scheme == ascii_lower(scheme) && host && ascii_lower(host) == checked_host &&
         port == checked_port;
}

nlohmann::json response_headers(SoupMessage* message) {
  nlohmann::json headers = nlohmann::json::array();
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    if (std::string_view(value).find(kReplacement) != std::string_view::npos) continue;
    // Repeated headers stay separate name and value pairs instead of being merged.
    headers.push_back({ascii_lower(name), value});
  }
  return headers;
}

std::optional<std::string> location_of(SoupMessage* message) {
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, soup_message_get_response_headers(message));
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    if (g_ascii_strcasecmp(name, "location") == 0 && *value) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace nb::http
