// The root side of an update: what nebulark-update-helper does once pkexec
// has started it. It trusts nothing the caller controls except which
// release to install: the target must be the application directory the
// helper itself lives in, the helper and every folder up to "/" must be
// root's alone (root_owned_path.h), and the archive must carry a valid signature of
// the key compiled into the helper, for this product and platform, newer
// than the installed version.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/base/outcome.h"

namespace nb::updater {

struct HelperSettings {
  std::string public_key;         // compiled in: Base64 of a minisign public-key file
  std::string installed_version;  // compiled in: the version this helper shipped with
  std::filesystem::path own_executable;  // from the kernel, not from the caller
};

// Installs the release in `archive_path` (signature file `signature_path`,
// Base64 as in a manifest) into `target`. Nothing changes on failure.
Outcome<Done> run_update_helper(const HelperSettings& settings, const std::filesystem::path& target,
                                const std::filesystem::path& archive_path,
                                const std::filesystem::path& signature_path);

}  // namespace nb::updater
