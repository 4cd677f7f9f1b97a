// The process service of the host.
#pragma once

#include <memory>

#include "host/shell/service.h"

namespace nb {

std::unique_ptr<Service> make_process_service();

}  // namespace nb
