// Whether a file may be trusted to run as root: the file and every folder
// above it up to "/" must be owned by root and writable by nobody else (the
// rule sudo and sshd apply to what they trust). Otherwise someone other
// than root could replace the file, or a folder on its way, before it runs.
// The walk is over a small stat interface, so the rule can be tried on
// made-up chains as well as on real folders.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>

#include "host/base/outcome.h"

namespace nb::updater {

struct PathNode {
  enum class Kind { directory, regular, symlink, other };
  Kind kind;
  uid_t owner;
  mode_t mode;  // permission bits
};

// What lstat says about a path (a link is reported as a link).
using StatNode = std::function<Outcome<PathNode>(const std::filesystem::path&)>;

Outcome<PathNode> lstat_node(const std::filesystem::path& path);

// Done when `file` (absolute, without "." or ".." parts) is a regular file
// and the whole chain is root's alone; otherwise the first fault found.
Outcome<Done> check_root_owned_path(const std::filesystem::path& file,
                                    const StatNode& stat = lstat_node);

}  // namespace nb::updater
