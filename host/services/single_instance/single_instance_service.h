// The single-instance service: one running copy per user. At setup, before
// any window exists, a launch that finds a running copy hands over its
// working directory and arguments and exits with status 0; otherwise it
// listens for later launches and, for each, runs the callback on the main
// thread (by default: show and focus the main window).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/shell/service.h"

namespace nb {

using SingleInstanceCallback =
    std::function<void(App& app, std::vector<std::string> arguments, std::string working_directory)>;

std::unique_ptr<Service> make_single_instance_service(SingleInstanceCallback callback = {});

// Stops listening and removes the socket file now, so that a new copy of the
// program started next (a restart) becomes the running copy instead of
// handing over to this one. Safe to call from any thread, and more than once.
void release_single_instance_socket();

}  // namespace nb
