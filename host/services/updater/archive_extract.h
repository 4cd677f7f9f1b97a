// Unpacks an update archive (gzip-compressed tar with one top-level
// directory) held in memory into an extraction directory, dropping that
// top-level directory from every path. Hostile entries are refused: absolute
// paths, "..", links that lead outside the extraction directory, and device,
// FIFO and socket nodes; nothing is ever written outside the directory, and
// nothing through a link (tree_writer.h). An
// archive past the unpacking limits (update_limits.h) is refused before
// anything is written.
#pragma once

#include <filesystem>
#include <string_view>

#include "host/base/outcome.h"

namespace nb::updater {

inline constexpr std::size_t kExtractBufferBytes = 32 * 1024;

enum class ExtractModes {
  // Permission bits as the archive gives them (the player's own directory),
  // except setuid, setgid and sticky bits, which are never kept.
  as_archived,
  // For a directory root installs: everything owned by root, folders and
  // executables 0755, other files 0644.
  root_owned,
};

// `dest` must exist. On failure the caller removes `dest`.
Outcome<Done> extract_app_archive(std::string_view archive, const std::filesystem::path& dest,
                                  ExtractModes modes = ExtractModes::as_archived);

// The same into the folder open as `dest` (never resolved by name again).
Outcome<Done> extract_app_archive_at(std::string_view archive, int dest, ExtractModes modes);

}  // namespace nb::updater
