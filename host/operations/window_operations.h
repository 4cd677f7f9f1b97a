// The window operations the page may call on its own window: hide, show,
// unminimize, focus, always on top, size, start drag and toggle maximize.
// Portable: they act through the shell's Window interface.
#pragma once

#include <functional>
#include <string_view>

#include "host/shell/operation.h"
#include "host/shell/window.h"

namespace nb {

using WindowLookup = std::function<Window*(std::string_view label)>;

// Registers the eight operations; each runs on the thread it is called on
// (the main thread, where the bridge calls them).
void register_window_operations(OperationRegistry& registry, WindowLookup lookup);

}  // namespace nb
