// Watches one libsoup message while its connection is set up, for the two
// failures the player is told about in words (connection_failure.h): a
// certificate libsoup refused, with what was wrong with it, and an answer
// that came before the request itself went out. libsoup hands a proxy's
// answer to its CONNECT on as the message's own status, as if the server
// had answered; only the server's answers may reach the page.
#pragma once

#include <libsoup/soup.h>

#include <optional>
#include <string>

namespace nb::http {

class ConnectionWatch {
 public:
  // Before `message` is sent.
  void watch(SoupMessage* message);
  // Lets go of `message` (its handlers carry this object).
  void unwatch(SoupMessage* message);

  // The failure text for a send of `message` that failed with `error`.
  std::string failure_text(SoupMessage* message, const GError* error) const;

  // For a send that gave a head: the proxy's refusal, when the head came
  // before the request was written (so from the proxy, not the server).
  std::optional<std::string> refusal(SoupMessage* message) const;

 private:
  static gboolean on_accept_certificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags errors,
                                        gpointer self);
  static void on_wrote_headers(SoupMessage*, gpointer self);

  GTlsCertificateFlags certificate_errors_ = GTlsCertificateFlags(0);
  bool request_written_ = false;
};

}  // namespace nb::http
