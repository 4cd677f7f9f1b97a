/*
 * Judges one hop and its answer by a chain of checks, where the order decides which refusal is
 * given. The Location is resolved against the hop just sent, then held against the scheme rules,
 * the scope and the redirect count before a method is chosen. Headers are worked out separately,
 * from the request's first URL. Nothing is kept between calls, so the caller counts the redirects.
 */
#include "host/services/http/hop_rule.h"

#include <algorithm>

namespace nb::http {
namespace {

bool is_followed_redirect(long status) { return status / 100 == 3 && status != 304; }

// POST answered with 301 becomes GET while PUT stays PUT; 307 and 308 fall through and keep the
// method.
std::string redirect_method(long status, std::string_view method) {
  if ((status == 301 || status == 302) && method == "POST") return "GET";
  if (status == 303 && method != "HEAD") return "GET";
  return std::string(method);
}

bool same_origin(const RequestUrl& a, const RequestUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// The refusal texts of each client, by what was wrong.
struct Texts {
  RedirectPolicy::Texts client;

  Refusal unresolvable(std::string_view location) const {
    if (client == RedirectPolicy::Texts::updater) return {"Invalid redirect address: " + std::string(location)};
    return off_scope(location);
  }
  Refusal not_http(std::string_view hop) const {
    if (client == RedirectPolicy::Texts::updater)
      return {"Refusing a redirect to an address that is not http or https"};
    return off_scope(hop);  // the allow-list has only http and https entries
  }
  Refusal no_host(std::string_view hop) const {
    if (client == RedirectPolicy::Texts::updater) return {"Invalid redirect address: no host"};
    return off_scope(hop);
  }
  Refusal off_scope(std::string_view hop) const {
    return {"url not allowed on the configured scope: " + std::string(hop)};
  }
  Refusal leaves_tls(std::string_view hop) const {
    if (client == RedirectPolicy::Texts::updater)
      return {"Refusing a redirect from https to an address that is not https"};
    return off_scope(hop);
  }
  Refusal too_many(std::uint64_t limit) const {
    if (client == RedirectPolicy::Texts::updater) return {"Too many redirects: more than " + std::to_string(limit)};
    return {"too many redirects (more than " + std::to_string(limit) + ")"};
  }
};

}  // namespace

NextHop next_hop(const Hop& from, long status, const std::optional<std::string>& location,
                 std::uint64_t redirects, const RedirectPolicy& policy) {
  if (policy.limit == 0 || !is_followed_redirect(status) || !location || location->empty()) return FinalAnswer{};
  const Texts texts{policy.texts};
  auto resolved = resolve_location(from.url.href, *location);
  if (!resolved) return texts.unresolvable(*location);
  const std::string scheme = url_scheme(*resolved);
  // Nothing that went under TLS goes out in clear (a 307 or 308 sends the
  // body again).
  if (from.url.scheme == "https" && scheme != "https") return texts.leaves_tls(*resolved);
  // A hop from https has already been refused here unless it stays on https, so this catches a
  // step such as http to ftp.
  if (scheme != "http" && scheme != "https") return texts.not_http(*resolved);
  auto parsed = parse_request_url(*resolved);
  if (!parsed) return texts.no_host(*resolved);
  if (policy.scope && !policy.scope->allows(*parsed)) return texts.off_scope(parsed->href);
  // Tested last, so a bad target is reported as such even at the limit. With a limit of 10, a
  // request that has followed 9 goes on and one that has followed 10 is refused.
  if (redirects >= policy.limit) return texts.too_many(policy.limit);

  Hop next;
  next.method = redirect_method(status, from.method);
  // A body once dropped stays dropped: POST answered with 302 goes on as GET without it, and a
  // later 307 keeps GET but finds from.body already false.
  next.body = from.body && next.method == from.method;
  next.url = std::move(*parsed);
  return next;
}

HeaderList hop_headers(const HeaderList& headers, const RequestUrl& first, const Hop& hop) {
  // Measured from the first URL and not the previous hop, so a chain that returns to its first
  // origin carries the authorization again.
  const bool same = same_origin(first, hop.url);
  HeaderList kept;
  for (const auto& header : headers) {
    const std::string name = lower(header.first);
    if (!same && name == "authorization") continue;
    if (!hop.body && name == "content-length") continue;
    kept.push_back(header);
  }
  return kept;
}

}  // namespace nb::http
