// The link-opener service: open_url, limited to the opener allow-list of the
// permission set, through the desktop's default handler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/shell/service.h"

namespace nb {

struct OpenerSettings {
  std::vector<std::string> allow;  // globs over the whole URL
};

std::unique_ptr<Service> make_opener_service(OpenerSettings settings);

// Registers open_url limited to `allow` (globs over the whole URL).
void register_open_url(OperationRegistry& registry, const std::vector<std::string>* allow);

}  // namespace nb
