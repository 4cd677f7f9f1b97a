// Starting the program anew after an update: the executable of the same
// name in the application directory (the new version once an install has
// replaced it), replacing this process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/base/outcome.h"

namespace nb {

// What to run: `<application directory>/<executable name>` when the program
// runs from an application directory, else the executable itself.
std::filesystem::path restart_target(const std::filesystem::path& executable);

// Fails with the reason when `program` plainly cannot be started: missing,
// not a regular file, not executable for us, or neither a native program
// nor a script. Checked before the running copy lets go of anything.
Outcome<Done> check_startable(const std::filesystem::path& program);

// Replaces this process with `program` (no arguments), which gets this
// process's environment less the variables named in `not_inherited`. That
// environment is a copy made for the new program: this process's own is left
// alone, since other threads may be reading it. Every inherited descriptor
// is closed on the way, so no socket of this copy outlives it. Returns only
// when the program cannot be started, with the reason.
Failure exec_restart(const std::filesystem::path& program,
                     const std::vector<std::string>& not_inherited = {});

}  // namespace nb
