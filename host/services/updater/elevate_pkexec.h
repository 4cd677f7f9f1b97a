// Elevation on Linux: pkexec runs the fixed helper that ships in the
// application directory, with the two directories as separate arguments.
#pragma once

#include <filesystem>

#include "host/services/updater/app_dir_install.h"

namespace nb::updater {

Elevate make_pkexec_elevator(std::filesystem::path pkexec = "/usr/bin/pkexec");

}  // namespace nb::updater
