// The permission set: the permitted operations with their window and origin
// scopes (kept whole as data, also for operations this program does not have),
// and the URL allow-lists of the HTTP and opener operations. Portable; fixed
// for the life of the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/base/app_origin.h"

namespace nb {

struct PermissionEntry {
  std::string operation;               // internal operation name
  std::string window_pattern = "main";  // glob over the calling window's label
  bool local_page_only = true;         // only the page served at app_origin
};

struct PermissionGroup {
  std::string name;
  std::vector<PermissionEntry> entries;
};

struct PermissionSet {
  std::vector<PermissionGroup> groups;
  std::string app_origin{kAppOrigin};
  // URL patterns of the HTTP operations (matched by the HTTP service).
  std::vector<std::string> http_allow;
  // Glob patterns over the whole URL that open_url accepts.
  std::vector<std::string> opener_allow;

  // True when an entry permits `operation` for a page at `page_url` in the
  // window labelled `window_label`.
  bool permits(std::string_view operation, std::string_view window_label,
               std::string_view page_url) const;
  std::size_t entry_count() const;
};

// The program's permission set. `website_url` is the game web site; its host
// and port yield the two HTTPS patterns of the HTTP allow-list (the site and
// its subdomains, on the site's port). Throws std::runtime_error when it has
// no host.
PermissionSet make_permission_set(std::string_view website_url);

// True when `page_url` is a page of `origin` (same scheme, host and port).
bool is_page_of_origin(std::string_view page_url, std::string_view origin);

}  // namespace nb
