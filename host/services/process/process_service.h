// The process service of the host.
#pragma once

#include <functional>
#include <memory>

#include "host/shell/service.h"

namespace nb {

struct ProcessSettings {
  // Run just before the new copy replaces this one: after it, a copy started
  // next must not find this one listening (the single-instance release hook).
  std::function<void()> before_restart;
};

std::unique_ptr<Service> make_process_service(ProcessSettings settings);

}  // namespace nb
