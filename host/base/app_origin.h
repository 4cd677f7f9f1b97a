// Where the page lives: the custom URL scheme and the origin it is served at.
#pragma once

#include <string_view>

namespace nb {

inline constexpr std::string_view kAppScheme = "nebulark";
inline constexpr std::string_view kAppOrigin = "nebulark://localhost";

}  // namespace nb
