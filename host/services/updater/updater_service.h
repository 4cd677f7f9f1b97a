// The updater service of the host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/shell/service.h"

namespace nb {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // URL templates, checked at setup
  std::string public_key;              // Base64 of a minisign public-key file
  std::string version;                 // the running program's
  bool development_build = false;      // plain http to loopback allowed
};

std::unique_ptr<Service> make_updater_service(UpdaterSettings settings);

}  // namespace nb
