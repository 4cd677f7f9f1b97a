// The words the player reads when a connection could not be set up for a
// reason they can act on: a certificate the system does not accept, or a
// proxy that refused to open the tunnel. The page shows these texts as
// they are (other transport failures get the page's own fallback), so
// they name what is wrong and with which host, and never carry anything a
// server sent. Portable.
#pragma once

#include <string>
#include <string_view>

namespace nb::http {

// What the certificate check found wrong, as the TLS library reports it.
struct CertificateProblems {
  bool unknown_issuer = false;
  bool wrong_name = false;
  bool expired = false;
  bool not_yet_valid = false;
  bool revoked = false;
  bool insecure = false;
};

// "The certificate of <host> is not trusted" and its kin; where several
// problems meet, the one named first above.
std::string certificate_failure(std::string_view host, const CertificateProblems& problems);

// An answer of a proxy while the tunnel was being set up: never the
// server's answer. "The proxy refused the connection (<status>)", or
// without the status when the proxy library does not tell it (0).
std::string proxy_refusal(long status);

}  // namespace nb::http
