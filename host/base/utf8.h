// UTF-8 checks and repair, through GLib. Zero bytes count as characters
// here (GLib's checks stop at them), since messages and headers carry them.
#pragma once

#include <string>
#include <string_view>

namespace nb {

bool is_valid_utf8(std::string_view text);

// Each byte that does not start a valid sequence becomes U+FFFD.
std::string make_valid_utf8(std::string_view text);

// The same for interfaces whose texts end at a zero byte (D-Bus strings, GTK
// labels and tooltips): zero bytes become U+FFFD as well, so nothing after
// one is lost.
std::string make_valid_c_text(std::string_view text);

}  // namespace nb
