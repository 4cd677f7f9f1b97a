/*
 * Stateless decisions for a hop of a redirect chain, made from the request, the status and the two
 * URLs.
 */
#include "host/services/http/redirect_rules.h"

namespace nb::http {

bool follows_redirects(const PreparedRequest& request) {
  // No limit given means the default applies; an explicit 0 turns following off.
  return !request.max_redirections || *request.max_redirections > 0;
}

std::uint64_t redirect_limit(const PreparedRequest& request) {
  return request.max_redirections.value_or(kDefaultRedirects);
}

bool is_followed_redirect(long status) { return status / 100 == 3 && status != 304; }

std::string redirect_method(long status, std::string_view method) {
  // Comparing exact case is enough, since normalize_method has already upper-cased POST and HEAD.
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  if (status == 303 && method != "HEAD") return "GET";
  return std::string(method);
}

bool same_origin(const RequestUrl& a, const RequestUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

bool leaves_tls(const RequestUrl& from, const RequestUrl& to) { return from.scheme == "https" && to.scheme != "https"; }

}  // namespace nb::http
