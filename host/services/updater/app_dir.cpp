/*
 * Finds the running program's path through the kernel's link and accepts its folder only when the
 * marker file is there.
 */
#include "host/services/updater/app_dir.h"

#include <system_error>

namespace nb::updater {

namespace fs = std::filesystem;

fs::path running_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : exe;
}

bool is_app_dir(const fs::path& dir) {
  std::error_code ec;
  return !dir.empty() && fs::is_directory(dir, ec) &&
         fs::is_regular_file(dir / kAppDirMarker, ec);
}

Outcome<fs::path> app_dir_of(const fs::path& executable) {
  fs::path dir = executable.parent_path();
  // An empty path from running_executable is not absolute, so it fails here too.
  if (!executable.is_absolute() || !is_app_dir(dir))
    return Failure{"Failed to determine updater package extract path."};
  return dir;
}

}  // namespace nb::updater
