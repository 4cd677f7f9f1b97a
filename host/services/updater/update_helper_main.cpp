// nebulark-update-helper APP_DIR ARCHIVE SIGNATURE
//
// Run through pkexec when the application directory may not be changed by
// the player: installs the signed release into APP_DIR, which must be the
// directory this helper lives in (see update_helper.h). Exit status 0 on
// success, 1 when it refused or failed (nothing changed), 2 on bad usage.
#include <cstdio>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/update_helper.h"
#include "host/startup/build_config.h"

// A test build of the helper carries a test key and version instead.
#ifndef NB_HELPER_PUBKEY
#define NB_HELPER_PUBKEY NB_UPDATE_PUBKEY
#endif
#ifndef NB_HELPER_VERSION
#define NB_HELPER_VERSION NB_VERSION
#endif

int main(int argc, char** argv) {
  using namespace nb::updater;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s APP_DIR ARCHIVE SIGNATURE\n", argv[0]);
    return 2;
  }
  const HelperSettings settings{NB_HELPER_PUBKEY, NB_HELPER_VERSION, running_executable()};
  auto done = run_update_helper(settings, argv[1], argv[2], argv[3]);
  if (!done) {
    std::fprintf(stderr, "%s: %s\n", argv[0], done.error().c_str());
    return 1;
  }
  return 0;
}
