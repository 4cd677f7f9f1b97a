// Replacing the application directory with a verified update archive: the
// archive is unpacked into a private folder beside the installed directory,
// flushed to disk, swapped with the installed directory in one step, the
// parent flushed, and only then the old copy removed, so after a crash or a
// power cut at any moment the directory is the old version or the new one,
// whole. When the installed directory may not be changed by this user, the
// elevated helper does the same; it is handed the archive and its signature,
// never a tree, and checks both itself.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "host/base/outcome.h"
#include "host/services/updater/archive_extract.h"

namespace nb::updater {

enum class InstallStep { extracted, flushed, swapped, parent_flushed };

// For tests: `after` is called after each step, and returning false stops
// the install right there, as a power cut would (nothing is cleaned up);
// `refuse_exchange` makes the swap take the path of a file system without
// an exchanging rename.
struct InstallHooks {
  std::function<bool(InstallStep)> after;
  bool refuse_exchange = false;
};

enum class PlaceStatus { placed, permission_denied, failed };

struct PlaceResult {
  PlaceStatus status;
  std::string error;  // the I/O or unpacking error when failed
};

// Unpacks `archive` beside `app_dir` and swaps it in as above. Nothing
// changes when the directory's folder may not be written (permission_denied)
// or when anything fails before the swap.
PlaceResult install_beside(std::string_view archive, const std::filesystem::path& app_dir,
                           ExtractModes modes, const InstallHooks& hooks = {});

// Installs the release (`archive` and the Base64 `signature` it came with)
// into `app_dir` with raised privileges; true on success.
using Elevate = std::function<bool(const std::filesystem::path& app_dir, std::string_view archive,
                                   std::string_view signature)>;

// The whole install of a verified archive into `app_dir`.
Outcome<Done> install_app_archive(std::string_view archive, std::string_view signature,
                                  const std::filesystem::path& app_dir, const Elevate& elevate,
                                  const InstallHooks& hooks = {});

// The root side of an elevated install, for an archive the caller has
// verified itself: everything root-owned.
Outcome<Done> install_root_owned(std::string_view archive, const std::filesystem::path& app_dir,
                                 const InstallHooks& hooks = {});

}  // namespace nb::updater
