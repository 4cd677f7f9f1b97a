// The update server's release manifest: read as the update check reads it,
// then the download chosen and the document printed as the page receives it.
#include "host/base/outside_json.h"
#include "host/services/updater/release_manifest.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto body = nb::parse_outside_json(nb::fuzz::text_of(data, size));
  if (body.is_discarded()) return 0;
  auto manifest = nb::updater::read_manifest(body);
  if (!manifest) return 0;
  (void)nb::updater::choose_download(*manifest);
  (void)manifest->raw.dump();
  (void)manifest->version.to_string();
  return 0;
}
