#include "host/services/http/connection_watch_soup.h"

#include <cstdlib>
#include <string_view>

#include "host/services/http/connection_failure.h"

namespace nb::http {
namespace {

// GIO's http proxy refuses with these errors and keeps the status only in
// the text of the last ("HTTP proxy connection failed: 502").
long gio_proxy_status(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PROXY_NOT_ALLOWED)) return 403;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PROXY_AUTH_FAILED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PROXY_NEED_AUTH)) {
    return 407;
  }
  std::string_view text = error->message ? error->message : "";
  auto digits = text.find_last_not_of("0123456789");
  digits = digits == std::string_view::npos ? 0 : digits + 1;
  if (digits == text.size() || text.size() - digits != 3) return 0;
  return std::strtol(text.data() + digits, nullptr, 10);
}

bool is_proxy_error(const GError* error) {
  return error->domain == G_IO_ERROR &&
         (error->code == G_IO_ERROR_PROXY_FAILED || error->code == G_IO_ERROR_PROXY_AUTH_FAILED ||
          error->code == G_IO_ERROR_PROXY_NEED_AUTH || error->code == G_IO_ERROR_PROXY_NOT_ALLOWED);
}

CertificateProblems problems_of(GTlsCertificateFlags flags) {
  CertificateProblems p;
  p.unknown_issuer = flags & G_TLS_CERTIFICATE_UNKNOWN_CA;
  p.wrong_name = flags & G_TLS_CERTIFICATE_BAD_IDENTITY;
  p.expired = flags & G_TLS_CERTIFICATE_EXPIRED;
  p.not_yet_valid = flags & G_TLS_CERTIFICATE_NOT_ACTIVATED;
  p.revoked = flags & G_TLS_CERTIFICATE_REVOKED;
  p.insecure = flags & G_TLS_CERTIFICATE_INSECURE;
  return p;
}

}  // namespace

void ConnectionWatch::watch(SoupMessage* message) {
  certificate_errors_ = GTlsCertificateFlags(0);
  request_written_ = false;
  g_signal_connect(message, "accept-certificate", G_CALLBACK(on_accept_certificate), this);
  g_signal_connect(message, "wrote-headers", G_CALLBACK(on_wrote_headers), this);
}

void ConnectionWatch::unwatch(SoupMessage* message) { g_signal_handlers_disconnect_by_data(message, this); }

gboolean ConnectionWatch::on_accept_certificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags errors,
                                                gpointer self) {
  static_cast<ConnectionWatch*>(self)->certificate_errors_ = errors;
  return FALSE;  // certificate checks are never switched off
}

void ConnectionWatch::on_wrote_headers(SoupMessage*, gpointer self) {
  static_cast<ConnectionWatch*>(self)->request_written_ = true;
}

std::string ConnectionWatch::failure_text(SoupMessage* message, const GError* error) const {
  if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE) || certificate_errors_ != 0) {
    const char* host = g_uri_get_host(soup_message_get_uri(message));
    return certificate_failure(host ? host : "", problems_of(certificate_errors_));
  }
  if (is_proxy_error(error)) return proxy_refusal(gio_proxy_status(error));
  return error->message ? error->message : "";
}

std::optional<std::string> ConnectionWatch::refusal(SoupMessage* message) const {
  if (request_written_) return std::nullopt;
  return proxy_refusal(soup_message_get_status(message));
}

}  // namespace nb::http
