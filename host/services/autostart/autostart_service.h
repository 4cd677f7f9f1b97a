// The launch-at-login service: `autostart_enable`, `autostart_disable` and
// `autostart_is_enabled` over the user's XDG autostart entry for this program.
#pragma once

#include <memory>

#include "host/shell/service.h"

namespace nb {

std::unique_ptr<Service> make_autostart_service();

}  // namespace nb
