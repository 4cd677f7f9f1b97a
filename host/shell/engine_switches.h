// Switches of the web engine that it reads only from the environment.
#pragma once

#include <string>
#include <vector>

namespace nb {

// Sets them for this process and the engine's helper processes it starts.
// Must run first in main(), while no other thread may be reading the
// environment; it is never changed after that.
// A value already in the environment is left as it is.
void set_web_engine_switches();

// The switches set_web_engine_switches() set (not those found already set).
// Programs started for the user, such as a browser for a link, must not
// inherit them.
const std::vector<std::string>& web_engine_switches_set();

}  // namespace nb
