// Per-user files: where the user's configuration folder is, and writing a
// file whole so that a crash never leaves half of it behind (GLib's).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/base/outcome.h"

namespace nb {

// $XDG_CONFIG_HOME when it is set to an absolute path, else ~/.config (HOME,
// else the account's home directory); nothing when no home can be found.
std::optional<std::string> user_config_home();

// The same for $XDG_CACHE_HOME and ~/.cache.
std::optional<std::string> user_cache_home();

// Creates the folder and its missing parents (mode 0700 for new ones).
Outcome<Done> make_directories(const std::string& path);

// Writes `content` to a temporary file beside `path` with permissions
// `mode`, flushes it and renames it over `path`.
Outcome<Done> write_file_atomically(const std::string& path, std::string_view content,
                                    int mode = 0644);

// The whole file, or why it cannot be read.
Outcome<std::string> read_whole_file(const std::string& path);

}  // namespace nb
