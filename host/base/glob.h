// Glob matching over whole texts: "*" matches any run of characters
// (including "/"), "?" any one character; everything else matches itself.
#pragma once

#include <string_view>

namespace nb {

bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace nb
