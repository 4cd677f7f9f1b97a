// The application directory: the directory of the running executable, but
// only when it carries the marker file that says the program may replace it.
// A program installed by a distribution package has no marker and never
// updates itself.
#pragma once

#include <filesystem>
#include <string_view>

#include "host/base/outcome.h"

namespace nb::updater {

inline constexpr std::string_view kAppDirMarker = ".nebulark-appdir";
inline constexpr std::string_view kUpdateHelperName = "nebulark-update-helper";

// The running executable's path, read once by the caller at start-up: after
// an install the old file is gone and the kernel's link points nowhere.
std::filesystem::path running_executable();

// The application directory of `executable`, or "Failed to determine updater
// package extract path." when its directory carries no marker.
Outcome<std::filesystem::path> app_dir_of(const std::filesystem::path& executable);

bool is_app_dir(const std::filesystem::path& dir);

}  // namespace nb::updater
