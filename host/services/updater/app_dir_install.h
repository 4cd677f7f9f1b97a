// Replacing the application directory with a verified update archive:
// extract it into a fresh temporary directory, move the installed directory
// aside, put the new one in its place, and fall back to an elevated helper
// when the installed directory may not be changed by this user.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "host/services/updater/outcome.h"

namespace nb::updater {

enum class PlaceStatus { placed, permission_denied, failed };

struct PlaceResult {
  PlaceStatus status;
  std::string error;  // the I/O error when failed
};

// Moves `app_dir` aside, puts `new_dir` in its place (a rename, or a copy
// when they sit on different file systems) and removes the old one. When the
// new one cannot be placed the old one is moved back, so a failed update
// never leaves the player without a program. Nothing changes when the
// directory may not be moved (permission_denied).
PlaceResult place_new_app_dir(const std::filesystem::path& app_dir,
                              const std::filesystem::path& new_dir);

// Replaces `app_dir` with `new_dir` with raised privileges; true on success.
using Elevate =
    std::function<bool(const std::filesystem::path& app_dir, const std::filesystem::path& new_dir)>;

// The whole install of a verified archive into `app_dir`.
Outcome<Done> install_app_archive(std::string_view archive, const std::filesystem::path& app_dir,
                                  const Elevate& elevate);

}  // namespace nb::updater
