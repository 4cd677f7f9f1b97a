// Reading and writing ".window-state.json". A missing, unreadable or corrupt
// file reads as an empty cache; saving writes a temporary file and renames it.
#pragma once

#include <string>

#include "host/base/outcome.h"
#include "host/services/window_state/window_state_record.h"

namespace nb {

WindowStateMap load_window_state_file(const std::string& path);
// Creates the folder when missing.
Outcome<Done> save_window_state_file(const std::string& path, const WindowStateMap& states);

}  // namespace nb
