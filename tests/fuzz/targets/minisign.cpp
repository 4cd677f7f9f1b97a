// Minisign verification with everything from outside: signed data, public
// key and signature file, as three NUL-separated fields.
#include <sodium.h>

#include "host/services/updater/minisign_verify.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return sodium_init() < 0 ? 1 : 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto f = nb::fuzz::fields(nb::fuzz::text_of(data, size), 3);
  (void)nb::updater::verify_minisign(f[0], f[1], f[2]);
  return 0;
}
