// Where a request goes after each answer, for both of the host's HTTP
// clients (the page's requests and the updater's GET): from the hop just
// sent and its answer, the next hop exactly as it will be sent (URL, method,
// whether the body goes again, which headers), the text it is refused with,
// or the word that the answer is the final one. Every decision about a hop
// is here, so what is checked, tested and fuzzed is what is sent. The rules
// are libcurl's, which the page has always had: every 3xx with a Location
// but 304 is followed; 301 and 302 turn POST into GET and 303 anything but
// HEAD; a hop whose method changed sends no body; the page's credentials go
// only to the origin it asked for; nothing that went under TLS goes out in
// clear. Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/services/http/url_scope.h"

namespace nb::http {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::uint64_t kDefaultRedirects = 10;

// One hop of a request: what is sent, and where.
struct Hop {
  std::string method;
  RequestUrl url;     // `href` is the URL as requested
  bool body = true;   // the request's body (if any) goes with it
};

// How a client follows redirects.
struct RedirectPolicy {
  // The redirects followed at most; one more fails the request. With 0,
  // none is followed: every answer is the final one, 3xx included.
  std::uint64_t limit = kDefaultRedirects;
  // Every hop must lie on it (the page's requests: the allow-list). None:
  // any http or https URL (the updater).
  const UrlScope* scope = nullptr;
  // The refusal texts each client's callers know.
  enum class Texts { page, updater } texts = Texts::page;
};

struct FinalAnswer {};
struct Refusal {
  std::string text;
};
using NextHop = std::variant<FinalAnswer, Hop, Refusal>;

// `from` was answered with `status` and `location` (the answer's first
// non-empty Location, if any) after `redirects` redirects had been followed.
NextHop next_hop(const Hop& from, long status, const std::optional<std::string>& location,
                 std::uint64_t redirects, const RedirectPolicy& policy);

// The page's headers as they go with `hop` of a request that asked for
// `first`: its authorization only to the scheme, host and port of `first`,
// and no content-length once the body stays behind.
HeaderList hop_headers(const HeaderList& headers, const RequestUrl& first, const Hop& hop);

}  // namespace nb::http
