// Unpacks an update archive (gzip-compressed tar with one top-level
// directory) held in memory into an extraction directory, dropping that
// top-level directory from every path. Hostile entries are refused: absolute
// paths, "..", links that lead outside the extraction directory, and device,
// FIFO and socket nodes; nothing is ever written outside the directory. An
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
  // without the setuid and setgid bits.
  as_archived,
  // For a directory root installs: everything owned by root, folders and
  // executables 0755, other files 0644, never a setuid or setgid bit.
  root_owned,
};

// `dest` must exist. On failure the caller removes `dest`.
Outcome<Done> extract_app_archive(std::string_view archive, const std::filesystem::path& dest,
                                  ExtractModes modes = ExtractModes::as_archived);

}  // namespace nb::updater
