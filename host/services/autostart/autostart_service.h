// The launch-at-login service: `autostart_enable`, `autostart_disable` and
// `autostart_is_enabled` over the user's XDG autostart entry for this program.
#pragma once

#include <memory>
#include <string>

#include "host/shell/service.h"

namespace nb {

struct AutostartSettings {
  std::string identifier;    // names the entry file
  std::string product_name;  // the entry's Name
};

std::unique_ptr<Service> make_autostart_service(AutostartSettings settings);

}  // namespace nb
