// The program's assembly: services in their fixed order, the program's
// commands, the page bridge, the setup step and the window-event handler,
// the application context built on its own thread, then the event loop.
#pragma once

namespace nb {

// Returns the process exit status once the event loop has ended.
int run();

}  // namespace nb
