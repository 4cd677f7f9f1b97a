#include "host/services/http/connection_failure.h"

namespace nb::http {

std::string certificate_failure(std::string_view host, const CertificateProblems& problems) {
  const std::string of = "The certificate of " + std::string(host);
  if (problems.unknown_issuer) return of + " is not trusted";
  if (problems.wrong_name) return of + " is for another name";
  if (problems.expired) return of + " has expired";
  if (problems.not_yet_valid) return of + " is not valid yet";
  if (problems.revoked) return of + " has been revoked";
  if (problems.insecure) return of + " uses an insecure algorithm";
  return of + " is not valid";
}

std::string proxy_refusal(long status) {
  std::string text = "The proxy refused the connection";
  if (status > 0) text += " (" + std::to_string(status) + ")";
  return text;
}

}  // namespace nb::http
