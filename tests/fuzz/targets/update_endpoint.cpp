// The update endpoint rule and the check URL built from an endpoint, with
// the version as the second field. An endpoint the rule takes in a release
// build is https.
#include <glib.h>

#include <string>

#include "host/services/updater/update_endpoint.h"
#include "tests/fuzz/targets/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto f = nb::fuzz::fields(nb::fuzz::text_of(data, size), 2);
  const std::string endpoint(f[0]);
  nb::updater::EndpointValues values;
  values.version = std::string(f[1]);
  (void)nb::updater::build_check_url(endpoint, values);
  (void)nb::updater::validate_endpoints({endpoint}, true);
  (void)nb::updater::validate_download_url(endpoint, true);
  if (nb::updater::validate_endpoints({endpoint}, false)) {
    char* scheme = g_uri_parse_scheme(endpoint.c_str());
    NB_FUZZ_CHECK(scheme && g_ascii_strcasecmp(scheme, "https") == 0, endpoint);
    g_free(scheme);
  }
  return 0;
}
