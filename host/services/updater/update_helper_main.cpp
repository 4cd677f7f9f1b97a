// nebulark-update-helper APP_DIR NEW_DIR
//
// Run through pkexec when the application directory may not be changed by
// the player: replaces APP_DIR, which must be an application directory, with
// NEW_DIR, and puts the old one back if that fails. Exit status 0 on success.
#include <cstdio>
#include <filesystem>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/app_dir_install.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace nb::updater;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s APP_DIR NEW_DIR\n", argv[0]);
    return 2;
  }
  const fs::path app_dir = argv[1], new_dir = argv[2];
  std::error_code ec;
  if (!app_dir.is_absolute() || !new_dir.is_absolute() || !is_app_dir(app_dir) ||
      !fs::is_directory(new_dir, ec) || fs::is_symlink(new_dir, ec)) {
    std::fprintf(stderr, "%s: not an application directory and a new directory\n", argv[0]);
    return 2;
  }
  PlaceResult result = place_new_app_dir(app_dir, new_dir);
  if (result.status != PlaceStatus::placed) {
    std::fprintf(stderr, "%s: %s\n", argv[0], result.error.c_str());
    return 1;
  }
  return 0;
}
