#include "host/services/opener/open_url_rule.h"

#include "host/base/glob.h"

namespace nb {

std::optional<std::string> check_open_url(std::string_view url,
                                          const std::vector<std::string>& allow) {
  for (const auto& pattern : allow)
    if (glob_match(pattern, url)) return std::nullopt;
  return "Not allowed to open url " + std::string(url);
}

}  // namespace nb
