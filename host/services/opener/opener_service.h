// The link-opener service: open_url, limited to the opener allow-list of the
// permission set, through the desktop's default handler.
#pragma once

#include <memory>

#include "host/shell/service.h"

namespace nb {

std::unique_ptr<Service> make_opener_service();

}  // namespace nb
