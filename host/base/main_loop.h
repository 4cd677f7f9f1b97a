// Handing work to the GLib main loop from any thread.
#pragma once

#include <functional>

namespace nb {

// Runs `task` once on the default main context; callable from any thread.
void post_to_main(std::function<void()> task);

}  // namespace nb
