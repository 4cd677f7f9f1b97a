// Replacing the application directory with a verified update archive:
// extract it into a fresh temporary directory, move the installed directory
// aside, put the new one in its place, and fall back to the elevated helper
// when the installed directory may not be changed by this user. The helper
// is handed the archive and its signature, never a tree, and checks both
// itself.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "host/base/outcome.h"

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

// Installs the release (`archive` and the Base64 `signature` it came with)
// into `app_dir` with raised privileges; true on success.
using Elevate = std::function<bool(const std::filesystem::path& app_dir, std::string_view archive,
                                   std::string_view signature)>;

// The whole install of a verified archive into `app_dir`.
Outcome<Done> install_app_archive(std::string_view archive, std::string_view signature,
                                  const std::filesystem::path& app_dir, const Elevate& elevate);

// The root side of an elevated install, for an archive the caller has
// verified itself: unpacks it root-owned into a private folder beside
// `app_dir` and swaps it in with the same rollback.
Outcome<Done> install_root_owned(std::string_view archive, const std::filesystem::path& app_dir);

}  // namespace nb::updater
