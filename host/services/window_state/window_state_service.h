// The window-state service: the main window reopens where it was left. Loads
// ".window-state.json" from the user's configuration folder at setup, moves
// each window there when it is ready, follows its moves, and writes the file
// when the event loop ends. Position only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/shell/service.h"

namespace nb {

struct WindowStateSettings {
  std::optional<std::string> file;  // nothing: positions are neither read nor kept
};

std::unique_ptr<Service> make_window_state_service(WindowStateSettings settings);

// <config home>/<identifier>/.window-state.json, or nothing without a home.
std::optional<std::string> window_state_file_path(const std::string& identifier);

}  // namespace nb
