// Handing work to the GLib main loop from any thread.
#pragma once

#include <functional>

namespace nb {

// Runs `task` once on the default main context; callable from any thread.
// Tasks run in the order they were posted (idle sources of one priority run
// in the order they were added), which keeps a page's answers and channel
// messages in order.
void post_to_main(std::function<void()> task);

}  // namespace nb
