/*
 * Builds and reads the text one launch sends to another, and derives the name of the socket it
 * travels over.
 */
#include "host/services/single_instance/handoff_message.h"

#include "host/base/utf8.h"

namespace nb {

std::string single_instance_socket_name(std::string_view identifier) {
  std::string name(identifier);
  for (char& c : name)
    if (c == '-' || c == '.') c = '_';
  return name + "_si.sock";
}

std::string build_handoff_message(const std::optional<std::string>& working_directory,
                                  const std::vector<std::string>& arguments) {
  std::string message;
  if (working_directory && is_valid_utf8(*working_directory)) message = *working_directory;
  // Written even when the directory is empty, so the message then starts with the two zero bytes
  // and the parser finds its separator at position 0.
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
  // The first pair of zeros is the separator, since a path holds none; later pairs belong to the
  // arguments.
  auto separator = message.find(std::string_view("\0\0", 2));
  if (separator == std::string_view::npos) {
    handoff.working_directory = std::string(message);
    return handoff;
  }
  handoff.working_directory = std::string(message.substr(0, separator));
  std::string_view rest = message.substr(separator + 2);
  // "a", zero, zero, "b" gives "a", an empty argument and "b". The last argument has no zero after
  // it, so substr takes all that remains.
  while (!rest.empty()) {
    auto zero = rest.find('\0');
    handoff.arguments.emplace_back(rest.substr(0, zero));
    if (zero == std::string_view::npos) break;
    rest.remove_prefix(zero + 1);
  }
  return handoff;
}

}  // namespace nb
