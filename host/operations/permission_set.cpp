/*
 * Decides whether a page in a given window may call an operation, and builds the data for that
 * decision. make_permission_set reduces the site URL to a host with an optional port, takes in the
 * group data and derives the URL patterns from that host. permits then walks the groups and
 * accepts at the first entry whose operation, page scope and window pattern all fit; running out
 * of entries means refusal. The two URL lists are filled here but not matched here.
 */
#include "host/operations/permission_set.h"

#include <stdexcept>

#include "host/base/glob.h"
#include "host/operations/permission_entries.h"

namespace nb {
namespace {

// The host of an absolute URL with its port ("host" or "host:port"), no
// user info; a port the URL's scheme takes by default is left out, since a
// pattern without a port matches only the default one. Empty when the URL
// has no host or its port is not a number.
std::string host_and_port_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  const std::string_view scheme = url.substr(0, scheme_end);
  auto authority = url.substr(scheme_end + 3);
  // The authority is cut off before the search for '@', so an '@' in a path or query is not taken
  // for user info. Without a delimiter, npos keeps the whole rest.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return {};
    // The brackets stay part of the host, so the colons inside an IPv6 address are not read as a
    // port separator: "[::1]:47443" gives "[::1]" and "47443".
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!port.empty() && port.front() != ':') return {};
    if (!port.empty()) port.remove_prefix(1);
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return {};
  if (port.find_first_not_of("0123456789") != std::string_view::npos) return {};
  while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
  // Leading zeros are already gone, so "0443" counts as "443" here. For https, 443 yields the bare
  // host while 8443 is kept.
  const bool default_port = port.empty() || (scheme == "https" && port == "443") || (scheme == "http" && port == "80");
  return default_port ? std::string(host) : std::string(host) + ":" + std::string(port);
}

}  // namespace

bool is_page_of_origin(std::string_view page_url, std::string_view origin) {
  if (origin.empty() || page_url.substr(0, origin.size()) != origin) return false;
  if (page_url.size() == origin.size()) return true;
  char next = page_url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool PermissionSet::permits(std::string_view operation, std::string_view window_label,
                            std::string_view page_url) const {
  const bool local = is_page_of_origin(page_url, app_origin);
  for (const auto& group : groups) {
    for (const auto& entry : group.entries) {
      if (entry.operation != operation) continue;
      // A failed scope moves on instead of refusing, since a later entry for the same operation
      // may still permit it.
      if (entry.local_page_only && !local) continue;
      if (glob_match(entry.window_pattern, window_label)) return true;
    }
  }
  return false;
}

std::size_t PermissionSet::entry_count() const {
  std::size_t n = 0;
  for (const auto& group : groups) n += group.entries.size();
  return n;
}

PermissionSet make_permission_set(std::string_view website_url) {
  const std::string host = host_and_port_of(website_url);
  if (host.empty())
    throw std::runtime_error("the game web site setting has no host: " + std::string(website_url));
  PermissionSet set;
  set.groups = permitted_groups();
  set.http_allow = {
      "http://localhost:*/*",
      "http://127.0.0.1:*/*",
      "http://192.168.*.*:*/*",
      "http://10.*.*.*:*/*",
      "https://" + host + "/*",
      "https://*." + host + "/*",
  };
  set.opener_allow = {"mailto:*", "tel:*", "http://*", "https://*"};
  return set;
}

}  // namespace nb
