// Elevation on Linux: pkexec runs the fixed helper that ships in the
// application directory. The helper is handed the downloaded archive and its
// signature as two files in a private temporary folder; it reads each once
// and verifies them itself, so nothing the player's processes can touch
// decides what root installs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/services/updater/app_dir_install.h"

namespace nb::updater {

// Runs `<launcher...> <app_dir>/nebulark-update-helper APP_DIR ARCHIVE SIGNATURE`,
// but only when the helper and every folder up to "/" are root's alone
// (root_owned_path.h); otherwise it asks nobody and fails.
// An empty launcher runs the helper directly (for a caller that is root).
Elevate make_helper_elevator(std::vector<std::string> launcher);

Elevate make_pkexec_elevator();

}  // namespace nb::updater
