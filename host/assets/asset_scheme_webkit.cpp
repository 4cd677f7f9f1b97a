// WebKit glue for the embedded page: each request of the "nebulark" scheme is
// answered by respond_to_asset_request on the main thread.
#include "host/assets/asset_scheme_webkit.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "host/assets/asset_lookup.h"

namespace nb {
namespace {

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& table = *static_cast<const AssetTable*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  AssetResponse answer = respond_to_asset_request(table, uri ? uri : "");

  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             +[](gpointer p) { delete static_cast<std::string*>(p); },
                                             body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // The type goes into the header list too: with explicit headers WebKit
  // shows the page only those, so fetch() would see no Content-Type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetTable& table) {
  webkit_web_context_register_uri_scheme(context, kAppScheme.data(), on_request,
                                         const_cast<AssetTable*>(&table), nullptr);
  // Secure so the page is a secure context with working storage; CORS-enabled
  // so the module script and style sheet load with `crossorigin`.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme.data());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme.data());
}

}  // namespace nb
