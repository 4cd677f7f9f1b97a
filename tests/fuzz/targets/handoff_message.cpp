// The hand-off message another launch sends over the single-instance
// socket. UTF-8 repair always gives valid UTF-8, and a message built from a
// working folder and arguments reads back as them (repaired).
#include <glib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/base/utf8.h"
#include "host/services/single_instance/handoff_message.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = nb::fuzz::text_of(data, size);
  if (auto handoff = nb::parse_handoff_message(text)) NB_FUZZ_CHECK(nb::is_valid_utf8(handoff->working_directory), text);

  const std::string repaired = nb::make_valid_utf8(text);
  NB_FUZZ_CHECK(nb::is_valid_utf8(repaired), repaired);
  // GLib's own check, piece by piece: it stops at a zero byte, which is a
  // character here.
  for (std::size_t at = 0; at <= repaired.size();) {
    std::size_t zero = std::min(repaired.find('\0', at), repaired.size());
    NB_FUZZ_CHECK(g_utf8_validate_len(repaired.data() + at, zero - at, nullptr), repaired);
    at = zero + 1;
  }
  if (nb::is_valid_utf8(text)) NB_FUZZ_CHECK(repaired == text, text);

  // First field the working folder, the others the arguments; neither can
  // hold a NUL, and an empty argument has no place of its own in the format.
  std::vector<std::string> arguments;
  std::string_view rest = text;
  auto zero = rest.find('\0');
  const std::string folder(rest.substr(0, zero));
  bool empty_argument = false;
  while (zero != std::string_view::npos) {
    rest.remove_prefix(zero + 1);
    zero = rest.find('\0');
    arguments.emplace_back(rest.substr(0, zero));
    empty_argument |= arguments.back().empty();
  }
  if (empty_argument || !nb::is_valid_utf8(folder)) return 0;
  auto read = nb::parse_handoff_message(nb::build_handoff_message(folder, arguments));
  NB_FUZZ_CHECK(read && read->working_directory == folder, folder);
  NB_FUZZ_CHECK(read->arguments.size() == arguments.size(), folder);
  for (std::size_t i = 0; i < arguments.size(); ++i)
    NB_FUZZ_CHECK(read->arguments[i] == nb::make_valid_utf8(arguments[i]), arguments[i]);
  return 0;
}
