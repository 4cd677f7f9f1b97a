// The single instance service of the host.
#pragma once

#include <memory>

#include "host/shell/service.h"

namespace nb {

std::unique_ptr<Service> make_single_instance_service();

}  // namespace nb
