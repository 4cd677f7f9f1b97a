// Splitting text at a separator, keeping every piece (empty ones too): the
// callers decide what to trim and skip.
#pragma once

#include <string_view>
#include <vector>

namespace nb {

inline std::vector<std::string_view> split_at(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    auto at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

}  // namespace nb
