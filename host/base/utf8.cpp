/*
 * Works through the text in stretches between zero bytes, since GLib's validation and repair treat
 * such a byte as an error or the end.
 */
#include "host/base/utf8.h"

#include <glib.h>

namespace nb {

bool is_valid_utf8(std::string_view text) {
  const gchar* end = nullptr;
  while (!text.empty() && !g_utf8_validate_len(text.data(), text.size(), &end)) {
    // GLib leaves `end` at the first byte it rejects. A zero there is stepped over and checking
    // resumes behind it; anything else is really invalid.
    if (*end != '\0') return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  }
  return true;
}

std::string make_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    auto zero = text.find('\0');
    if (auto part = text.substr(0, zero); !part.empty()) {
      gchar* valid = g_utf8_make_valid(part.data(), static_cast<gssize>(part.size()));
      out += valid;
      g_free(valid);
    }
    if (zero == std::string_view::npos) return out;
    out += '\0';
    text.remove_prefix(zero + 1);
  }
}

std::string make_valid_c_text(std::string_view text) {
  std::string valid = make_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    if (c == '\0') out += "\xEF\xBF\xBD";
    else out += c;
  }
  return out;
}

}  // namespace nb
