// data: URLs as the page may request them.
#include "host/services/http/data_url.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto url = nb::http::decode_data_url(nb::fuzz::text_of(data, size));
  if (url) NB_FUZZ_CHECK(!url->media_type.empty(), nb::fuzz::text_of(data, size));
  return 0;
}
