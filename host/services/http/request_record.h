// Turns the page's request record (`clientConfig`) into a prepared request:
// method and header rules, data URLs, the scheme and allow-list checks, the
// client settings and the headers the host adds. Nothing is sent here.
// Portable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/base/outcome.h"
#include "host/services/http/data_url.h"
#include "host/services/http/hop_rule.h"
#include "host/services/http/url_scope.h"

namespace nb::http {

struct ProxySetting {
  std::string url;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> no_proxy;
};

struct PreparedRequest {
  std::string method;
  std::string url;     // as it will be requested
  std::optional<RequestUrl> target;  // `url` parsed, for http and https (read once)
  HeaderList headers;  // the page's allowed headers, then the host's
  std::optional<std::vector<std::uint8_t>> data;
  std::optional<std::uint64_t> max_redirections;  // absent: up to 10
  std::optional<std::uint64_t> connect_timeout_ms;
  std::optional<ProxySetting> proxy;  // absent: the system's settings
  std::optional<DataUrl> local;       // a data: URL, answered without the network
  const UrlScope* scope = nullptr;    // every redirect hop must stay within it
};

struct RequestPolicy {
  const UrlScope* scope = nullptr;
  std::string user_agent;  // used when the page sends none
  std::string origin;      // of the calling page
};

// The prepared request, or the failure text for the page.
Outcome<PreparedRequest> prepare_request(const nlohmann::json& config,
                                                           const RequestPolicy& policy);

// The page's proxy exceptions, kept only as far as the environment's own
// (`no_proxy`) already exempts them: a page cannot send past a proxy what
// the user's settings send through one. Both are comma-separated lists.
std::string no_proxy_within(std::string_view page, std::string_view environment);

// The Origin header for requests of the page at `page_url`: the app origin for
// our own scheme, else the page URL's origin, "null" when it has none.
std::string origin_of_page(std::string_view page_url);

}  // namespace nb::http
