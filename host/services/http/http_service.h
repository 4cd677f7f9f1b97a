// The HTTP service: performs the page's requests (the five http_fetch calls)
// within the HTTP allow-list, with its own cookie jar.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/shell/service.h"

namespace nb {

struct HttpSettings {
  std::vector<std::string> allow_list;  // URL patterns
  std::filesystem::path cookie_file;
  std::string user_agent;
};

// The engine starts and the cookie jar is read when the operations are
// registered, so a copy that hands over at setup never touches the jar.
std::unique_ptr<Service> make_http_service(HttpSettings settings);

}  // namespace nb
