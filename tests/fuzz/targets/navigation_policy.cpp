// The navigation policy: any address a frame may try to show. Only our own
// page ever loads.
#include <glib.h>

#include <algorithm>
#include <string>

#include "host/base/app_origin.h"
#include "host/operations/navigation_policy.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool new_window = data[0] & 1;
  const auto url = nb::fuzz::text_of(data + 1, size - 1);
  auto verdict = nb::decide_navigation(url, new_window, nb::kAppOrigin);
  if (verdict == nb::NavigationVerdict::Load) {
    NB_FUZZ_CHECK(!new_window, url);
    NB_FUZZ_CHECK(g_ascii_strncasecmp(url.data(), "nebulark:", std::min<std::size_t>(url.size(), 9)) == 0 && url.size() > 9, url);
  }
  return 0;
}
