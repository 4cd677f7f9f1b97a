// The window-state file. What the reader accepts, the writer writes back the
// same; a restored position is computed for any record.
#include <string>

#include "host/services/window_state/window_state_record.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto states = nb::parse_window_states(nb::fuzz::text_of(data, size));
  if (!states) return 0;
  const std::string written = nb::serialize_window_states(*states);
  auto again = nb::parse_window_states(written);
  NB_FUZZ_CHECK(again && *again == *states, written);
  NB_FUZZ_CHECK(nb::serialize_window_states(*again) == written, written);
  const std::vector<nb::MonitorArea> monitors = {{{0, 0}, {1920, 1080}, 1.0}, {{1920, -200}, {2560, 1440}, 2.0}};
  for (const auto& [label, record] : *states) (void)nb::restore_position(record, monitors);
  return 0;
}
