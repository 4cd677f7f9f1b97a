// The compiled-in application context: build settings, the embedded page,
// the icon and the page's permission set. Built once at start-up; run.cpp
// hands each room the few values it needs.
#pragma once

#include <string>
#include <vector>

#include "host/base/outcome.h"
#include "host/operations/permission_set.h"
#include "host/shell/app.h"

namespace nb {

struct AppContext {
  ShellSettings shell;
  std::string product_name;
  std::string version;  // as written in the build; a semantic version
  std::string website_url;
  bool development_build = true;
  std::vector<std::string> update_endpoints;
  std::string update_public_key;  // Base64 of a minisign public-key file
  PermissionSet permissions;
};

// Fails with the reason when a built-in value does not parse (the version).
Outcome<AppContext> make_app_context();

}  // namespace nb
