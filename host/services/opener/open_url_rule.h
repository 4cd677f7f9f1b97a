// The scope rule of open_url: the whole URL must match a glob of the opener
// allow-list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Nothing when the URL may be opened; otherwise the error text for the page.
std::optional<std::string> check_open_url(std::string_view url,
                                          const std::vector<std::string>& allow);

}  // namespace nb
