#include "host/base/glob.h"

namespace nb {

// Iterative matcher with single-star backtracking: linear in practice and
// never recursive, so hostile URLs cannot blow the stack.
bool glob_match(std::string_view pattern, std::string_view text, Glob kind) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    // A star first, even over a "*" in the text, so it can still backtrack.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() &&
               ((pattern[p] == '?' && kind == Glob::StarAndQuestion) || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace nb
