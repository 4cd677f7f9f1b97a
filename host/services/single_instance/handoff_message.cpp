#include "host/services/single_instance/handoff_message.h"

#include <cstdint>

namespace nb {
namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t length;
  std::uint32_t min;
  std::uint32_t cp;
  if ((b0 & 0xE0) == 0xC0) length = 2, min = 0x80, cp = b0 & 0x1F;
  else if ((b0 & 0xF0) == 0xE0) length = 3, min = 0x800, cp = b0 & 0x0F;
  else if ((b0 & 0xF8) == 0xF0) length = 4, min = 0x10000, cp = b0 & 0x07;
  else return 0;
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string single_instance_socket_name(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name)
    if (c == '-' || c == '.') c = '_';
  return name + "_si.sock";
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8_sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string make_valid_utf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8_sequence_length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string build_handoff_message(const std::optional<std::string>& working_directory,
                                  const std::vector<std::string>& arguments) {
  std::string message;
  if (working_directory && is_valid_utf8(*working_directory)) message = *working_directory;
  message.append(2, '\0');
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message.push_back('\0');
    message += make_valid_utf8(arguments[i]);
  }
  return message;
}

std::optional<Handoff> parse_handoff_message(std::string_view message) {
  if (!is_valid_utf8(message)) return std::nullopt;
  Handoff handoff;
  auto separator = message.find(std::string_view("\0\0", 2));
  if (separator == std::string_view::npos) {
    handoff.working_directory = std::string(message);
    return handoff;
  }
  handoff.working_directory = std::string(message.substr(0, separator));
  std::string_view rest = message.substr(separator + 2);
  while (!rest.empty()) {
    auto zero = rest.find('\0');
    handoff.arguments.emplace_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }
  return handoff;
}

}  // namespace nb
