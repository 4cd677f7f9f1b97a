#include "host/services/http/request_record.h"

#include <algorithm>

#include "host/base/app_origin.h"
#include "host/base/split.h"
#include "host/services/http/header_rules.h"

namespace nb::http {
namespace {

using json = nlohmann::json;

constexpr std::string_view kCommand = "http_fetch_start";

std::string invalid(std::string_view reason) {
  return "invalid args `clientConfig` for command `" + std::string(kCommand) + "`: " +
         std::string(reason);
}

// A JSON null counts as absent, so callers test a single pointer. It points into `object` and must
// not outlive it.
const json* field(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Nothing when the field is absent.
Outcome<std::optional<std::uint64_t>> unsigned_field(const json& object, const char* key) {
  const json* value = field(object, key);
  if (!value) return std::optional<std::uint64_t>();
  // The JSON library stores a number as unsigned or signed depending on how it was made, so both
  // kinds are accepted when not negative. A 5.0 is a float and is refused.
  if (!value->is_number_unsigned() && !(value->is_number_integer() && value->get<std::int64_t>() >= 0))
    return Failure{invalid(std::string("`") + key + "` must be an unsigned integer")};
  return std::optional(value->get<std::uint64_t>());
}

// A proxy entry: a URL string, or {url, basicAuth?: {username, password}, noProxy?}.
Outcome<ProxySetting> proxy_entry(const json& entry) {
  ProxySetting proxy;
  if (entry.is_string()) {
    proxy.url = entry.get<std::string>();
    return proxy;
  }
  // Anything but a string or an object leaves `url` null and fails on the next line, so the
  // lookups further down always work on an object.
  const json* url = entry.is_object() ? field(entry, "url") : nullptr;
  if (!url || !url->is_string()) return Failure{invalid("a proxy needs a `url`")};
  proxy.url = url->get<std::string>();
  if (const json* auth = field(entry, "basicAuth")) {
    const json* user = auth->is_object() ? field(*auth, "username") : nullptr;
    const json* pass = auth->is_object() ? field(*auth, "password") : nullptr;
    // Both must be present, but either may be an empty string.
    if (!user || !pass || !user->is_string() || !pass->is_string())
      return Failure{invalid("`basicAuth` needs `username` and `password`")};
    proxy.username = user->get<std::string>();
    proxy.password = pass->get<std::string>();
  }
  if (const json* no_proxy = field(entry, "noProxy")) {
    if (!no_proxy->is_string()) return Failure{invalid("`noProxy` must be a string")};
    proxy.no_proxy = no_proxy->get<std::string>();
  }
  return proxy;
}

// `lower_name` must already be in lower case; only the names in the list are folded.
bool has_header(const HeaderList& headers, std::string_view lower_name) {
  for (const auto& [name, value] : headers) {
    if (ascii_lower(name) == lower_name) return true;
  }
  return false;
}

// The entries of a no-proxy list, trimmed, lower case, without a leading dot.
std::vector<std::string> no_proxy_entries(std::string_view list) {
  std::vector<std::string> entries;
  for (auto entry : split_at(list, ',')) {
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    // With the dot gone, ".example.com" and "example.com" are the same entry. A lone "." becomes
    // empty and is dropped by the next test.
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (!entry.empty()) entries.push_back(ascii_lower(entry));
  }
  return entries;
}

}  // namespace

// Keeps those exceptions of the page that the environment already grants, so the page can narrow
// the list but not widen it. With "corp.lan" in the environment, the page's
// "git.corp.lan,example.org" comes down to "git.corp.lan"; with an empty environment nothing is
// kept.
std::string no_proxy_within(std::string_view page, std::string_view environment) {
  const auto exempt = no_proxy_entries(environment);
  auto covered = [&](const std::string& entry) {
    // The suffix test also wants a dot before the match, so "badcorp.lan" is not covered by
    // "corp.lan". Its size comparison comes first because it keeps the index from going below
    // zero.
    for (const auto& e : exempt) {
      if (e == "*" || e == entry) return true;
      // A name under an exempt domain is exempt too.
      if (entry.size() > e.size() && entry.ends_with(e) && entry[entry.size() - e.size() - 1] == '.') return true;
    }
    return false;
  };
  std::string kept;
  for (const auto& entry : no_proxy_entries(page)) {
    // The page's "*" needs a "*" in the environment itself; a list of named domains does not grant
    // it.
    if (entry == "*" ? std::find(exempt.begin(), exempt.end(), "*") == exempt.end() : !covered(entry)) continue;
    if (!kept.empty()) kept += ',';
    kept += entry;
  }
  return kept;
}

std::string origin_of_page(std::string_view page_url) {
  if (url_scheme(page_url) == kAppScheme) return std::string(kAppOrigin);
  auto url = parse_request_url(page_url);
  if (!url || (url->scheme != "http" && url->scheme != "https")) return "null";
  return url->scheme + "://" + url->host + (url->port.empty() ? "" : ":" + url->port);
}

Outcome<PreparedRequest> prepare_request(const json& config,
                                                           const RequestPolicy& policy) {
  if (!config.is_object()) return Failure{invalid("expected a map")};
  const json* method = field(config, "method");
  const json* url = field(config, "url");
  if (!method || !method->is_string()) return Failure{invalid("missing field `method`")};
  if (!url || !url->is_string()) return Failure{invalid("missing field `url`")};

  PreparedRequest request;
  auto normalized = normalize_method(method->get<std::string>());
  if (!normalized) return Failure{std::string("invalid HTTP method")};
  request.method = *normalized;

  if (const json* headers = field(config, "headers")) {
    if (!headers->is_array()) return Failure{invalid("`headers` must be a sequence of pairs")};
    for (const json& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return Failure{invalid("`headers` must be a sequence of pairs")};
      }
      auto name = pair[0].get<std::string>();
      auto value = pair[1].get<std::string>();
      if (!is_header_name(name)) return Failure{std::string("invalid HTTP header name")};
      if (is_forbidden_header(name)) continue;
      if (!is_header_value(value)) return Failure{std::string("failed to parse header value")};
      request.headers.emplace_back(std::move(name), std::move(value));
    }
  }

  if (const json* data = field(config, "data")) {
    if (!data->is_array()) return Failure{invalid("`data` must be a sequence of bytes")};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(data->size());
    for (const json& byte : *data) {
      if (!byte.is_number_integer() || byte.get<std::int64_t>() < 0 || byte.get<std::int64_t>() > 255) {
        return Failure{invalid("`data` must be a sequence of bytes")};
      }
      bytes.push_back(static_cast<std::uint8_t>(byte.get<std::int64_t>()));
    }
    if (!bytes.empty()) request.data = std::move(bytes);
  }

  const std::string& url_text = url->get_ref<const std::string&>();
  std::string scheme = url_scheme(url_text);
  if (scheme == "data") {
    auto decoded = decode_data_url(url_text);
    if (!decoded) return decoded.failure();
    request.local = std::move(*decoded);
    request.url = url_text;
  } else if (scheme == "http" || scheme == "https") {
    auto parsed = parse_request_url(url_text);
    if (!parsed) return Failure{"invalid URL: " + url_text};
    if (!policy.scope || !policy.scope->allows(*parsed)) {
      return Failure{"url not allowed on the configured scope: " + url_text};
    }
    request.url = parsed->href;
    request.target = std::move(*parsed);
  } else if (scheme.empty()) {
    return Failure{"invalid URL: " + url_text};
  } else {
    return Failure{"scheme " + scheme + " not supported"};
  }

  if (field(config, "danger")) return Failure{std::string("dangerous settings used but are not enabled")};

  auto max_redirections = unsigned_field(config, "maxRedirections");
  auto connect_timeout = unsigned_field(config, "connectTimeout");
  // With both wrong, the page has always been told about the timeout.
  if (!connect_timeout) return connect_timeout.failure();
  if (!max_redirections) return max_redirections.failure();
  request.max_redirections = *max_redirections;
  request.connect_timeout_ms = *connect_timeout;
  if (const json* proxy = field(config, "proxy")) {
    if (!proxy->is_object()) return Failure{invalid("`proxy` must be a map")};
    // One proxy serves the request: the entry for its scheme, else `all`.
    const json* chosen = field(*proxy, scheme == "https" ? "https" : "http");
    if (!chosen) chosen = field(*proxy, "all");
    if (chosen) {
      auto entry = proxy_entry(*chosen);
      if (!entry) return entry.failure();
      request.proxy = std::move(*entry);
      // The proxy sees the whole request, so it is held to the same list.
      if (!policy.scope || !policy.scope->allows(request.proxy->url)) {
        return Failure{"url not allowed on the configured scope: " + request.proxy->url};
      }
    }
  }
  request.scope = policy.scope;

  if (!request.data && (request.method == "POST" || request.method == "PUT")) {
    request.headers.emplace_back("content-length", "0");
  }
  if (has_header(request.headers, "range")) request.headers.emplace_back("accept-encoding", "identity");
  if (!has_header(request.headers, "user-agent")) {
    request.headers.emplace_back("user-agent", policy.user_agent);
  }
  request.headers.emplace_back("origin", policy.origin);
  return request;
}

}  // namespace nb::http
