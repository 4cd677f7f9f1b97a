#include "host/services/http/session_soup.h"

#include "host/services/http/proxy_resolver_gio.h"

namespace nb::http {
namespace {

// Far more than the page keeps in flight; requests past it wait their turn.
constexpr guint kMaxConnections = 256;

std::string basic_credentials(const std::string& username, const std::string& password) {
  const std::string pair = username + ":" + password;
  GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size()));
  return "Basic " + std::string(encoded.get());
}

void on_request_queued(SoupSession*, SoupMessage* message, gpointer self) {
  if (g_strcmp0(soup_message_get_method(message), "CONNECT") != 0) return;
  GCharPtr uri(g_uri_to_string(soup_message_get_uri(message)));
  auto credentials = static_cast<const HttpSession*>(self)->proxy_authorization(uri.get());
  if (credentials) {
    soup_message_headers_replace(soup_message_get_request_headers(message), "Proxy-Authorization",
                                 credentials->c_str());
  }
  g_signal_connect(message, "starting", G_CALLBACK(strip_added_headers), nullptr);
}

}  // namespace

void strip_added_headers(SoupMessage* message, gpointer) {
  soup_message_headers_remove(soup_message_get_request_headers(message), "Connection");
}

HttpSession::HttpSession(const ProxyRoute& route, SoupCookieJar* jar)
    : key_(route.key()), username_(route.username), password_(route.password), resolver_(proxy_resolver_for(route)) {
  // With a resolver of our own, libsoup does not consult the desktop's
  // proxy settings or a PAC file: the page's proxy or the environment
  // decide, as they always have.
  session_.reset(soup_session_new_with_options("proxy-resolver", resolver_.get(), "max-conns", kMaxConnections,
                                               "max-conns-per-host", kMaxConnections, "timeout", 0u, nullptr));
  soup_session_remove_feature_by_type(session_.get(), SOUP_TYPE_CONTENT_DECODER);
  soup_session_add_feature(session_.get(), SOUP_SESSION_FEATURE(jar));
  g_signal_connect(session_.get(), "request-queued", G_CALLBACK(on_request_queued), this);
}

HttpSession::~HttpSession() {
  g_signal_handlers_disconnect_by_data(session_.get(), this);
  soup_session_abort(session_.get());
}

std::optional<std::string> HttpSession::proxy_authorization(const std::string& url) const {
  if (!resolver_) return std::nullopt;
  GStrv proxies = g_proxy_resolver_lookup(resolver_.get(), url.c_str(), nullptr, nullptr);
  if (!proxies) return std::nullopt;
  std::optional<std::string> credentials;
  const char* proxy = proxies[0];
  GCharPtr scheme(proxy ? g_uri_parse_scheme(proxy) : nullptr);
  // libsoup speaks to http proxies itself: it forwards plain requests and
  // sends the CONNECT, and both carry the header. GIO makes the tunnel
  // through https and SOCKS proxies, with the credentials of their URL
  // (proxy_resolver); nothing sent inside such a tunnel carries them.
  if (scheme && g_ascii_strcasecmp(scheme.get(), "http") == 0) {
    if (username_) {
      credentials = basic_credentials(*username_, password_.value_or(""));
    } else if (GUri* parsed = g_uri_parse(proxy, G_URI_FLAGS_HAS_PASSWORD, nullptr)) {
      if (const char* user = g_uri_get_user(parsed)) {
        const char* password = g_uri_get_password(parsed);
        credentials = basic_credentials(user, password ? password : "");
      }
      g_uri_unref(parsed);
    }
  }
  g_strfreev(proxies);
  return credentials;
}

}  // namespace nb::http

