// The HTTP service: performs the page's requests (the five http_fetch calls)
// within the HTTP allow-list, with its own cookie jar.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/shell/service.h"

namespace nb {

struct AppContext;

struct HttpSettings {
  std::vector<std::string> allow_list;  // URL patterns
  std::filesystem::path cookie_file;
  std::string user_agent;
};

// `.cookies` in the per-user cache directory, the allow-list of the permission
// set and our own product token.
HttpSettings http_settings_from(const AppContext& context);

// Takes its settings from the application context when it is set up.
std::unique_ptr<Service> make_http_service();
// Starts at once with `settings` (tests, benchmarks).
std::unique_ptr<Service> make_http_service(HttpSettings settings);

}  // namespace nb
