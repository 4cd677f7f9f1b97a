// Opens a URL with the desktop's default handler for its scheme.
#pragma once

#include <functional>
#include <string>

#include "host/base/outcome.h"

namespace nb {

// Asynchronous; `done` runs on the main loop, with the launcher's error text
// on failure.
void open_with_default_handler(const std::string& url, std::function<void(Outcome<Done>)> done);

}  // namespace nb
