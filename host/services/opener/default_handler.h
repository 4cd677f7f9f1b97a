// Opens a URL with the desktop's default handler for its scheme.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace nb {

// Asynchronous; `done` runs on the main loop with nothing on success or the
// launcher's error text.
void open_with_default_handler(const std::string& url,
                               std::function<void(std::optional<std::string> error)> done);

}  // namespace nb
