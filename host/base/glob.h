// Glob matching over whole texts: "*" matches any run of characters
// (including "/"), "?" any one character unless `StarOnly` (URL patterns,
// where "?" is literal); everything else matches itself.
#pragma once

#include <string_view>

namespace nb {

enum class Glob { StarAndQuestion, StarOnly };

bool glob_match(std::string_view pattern, std::string_view text,
                Glob kind = Glob::StarAndQuestion);

}  // namespace nb
