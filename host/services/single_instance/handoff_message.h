// What a second launch tells the running copy: its working directory, two
// zero bytes, then its arguments joined by one zero byte. UTF-8 throughout.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

struct Handoff {
  std::string working_directory;
  std::vector<std::string> arguments;
};

// The socket's file name: the identifier with "-" and "." turned into "_",
// then "_si.sock" ("a.b-c" gives "a_b_c_si.sock").
std::string single_instance_socket_name(std::string_view identifier);

// The working directory is sent empty when unknown or not valid UTF-8;
// arguments are made valid UTF-8 so the message always is.
std::string build_handoff_message(const std::optional<std::string>& working_directory,
                                  const std::vector<std::string>& arguments);
// Nothing when the message is not valid UTF-8.
std::optional<Handoff> parse_handoff_message(std::string_view message);

}  // namespace nb
