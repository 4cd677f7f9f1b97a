// Builds the application context on a thread of its own with an 8 MiB stack,
// whatever the platform's default thread stack size is.
#pragma once

#include <memory>

#include "host/startup/app_context.h"

namespace nb {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Returns the context, or nothing after reporting the failure on standard
// error. Throws std::runtime_error("unable to create thread with 8MiB stack")
// when the thread cannot be started.
std::unique_ptr<AppContext> build_context_on_thread();

}  // namespace nb
