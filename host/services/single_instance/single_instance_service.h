// The single-instance service: one running copy per user. At setup, before
// any window exists, a launch that finds a running copy hands over its
// working directory and arguments and exits with status 0; otherwise it
// listens for later launches and, for each, runs the callback on the main
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/shell/service.h"

namespace nb {

using SingleInstanceCallback =
    std::function<void(App& app, std::vector<std::string> arguments, std::string working_directory)>;

struct SingleInstanceSettings {
  std::string identifier;  // names the socket
  SingleInstanceCallback on_second_launch;
};

class SingleInstanceService : public Service {
 public:
  // A hook that stops listening and removes the socket file now, so that a
  // new copy of the program started next (a restart) becomes the running
  // copy instead of handing over to this one. Safe to call from any thread,
  // more than once, and after the service is gone.
  virtual std::function<void()> release_hook() const = 0;
};

std::unique_ptr<SingleInstanceService> make_single_instance_service(SingleInstanceSettings settings);

}  // namespace nb
