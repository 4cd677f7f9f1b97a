/*
 * Lets a URL through at the first pattern that matches all of it; an empty list refuses every URL.
 */
#include "host/services/opener/open_url_rule.h"

#include "host/base/glob.h"

namespace nb {

Outcome<Done> check_open_url(std::string_view url, const std::vector<std::string>& allow) {
  for (const auto& pattern : allow)
    if (glob_match(pattern, url)) return Done{};
  return Failure{"Not allowed to open url " + std::string(url)};
}

}  // namespace nb
