// The scope rule of open_url: the whole URL must match a glob of the opener
// allow-list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/base/outcome.h"

namespace nb {

// Fails with the page's error text when the URL may not be opened.
Outcome<Done> check_open_url(std::string_view url, const std::vector<std::string>& allow);

}  // namespace nb
