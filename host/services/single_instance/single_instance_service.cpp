/*
 * Lets one copy of the program serve later launches: setup offers this launch's directory and
 * arguments over the socket, then either ends this process or starts listening itself. The
 * listener sits in a slot owned jointly by the service and its release hooks, so run_exit and a
 * hook may empty it in either order. When finding the path, handing over or listening fails, setup
 * logs the reason and returns, and the program starts without a listener.
 */
#include "host/services/single_instance/single_instance_service.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>

#include "host/services/single_instance/single_instance_socket.h"
#include "host/shell/app.h"

namespace nb {
namespace {

// The listener, shared with the release hook, which may outlive the service.
class ListenerSlot {
 public:
  void hold(std::unique_ptr<HandoffListener> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }
  // Only the pointer is moved under the lock; the join happens after the mutex is free, so it
  // cannot hold up another caller. A second call finds the slot empty and does nothing.
  void release() {
    std::unique_ptr<HandoffListener> listener;
    {
      std::lock_guard lock(mutex_);
      listener = std::move(listener_);
    }
    listener.reset();  // joins the listener thread and removes the file
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<HandoffListener> listener_;
};

// Doubles the buffer while getcwd reports it too small (4096, then 8192); another error gives
// nothing, which is sent as an empty directory.
std::optional<std::string> working_directory() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.c_str());
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

// This process's command line, program path first.
std::vector<std::string> command_line() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each argument ends in a zero byte: "app", zero, "--x", zero is 8 bytes, cut at 3 and 7, and
  // start reaches 8 and ends the loop. Empty arguments are kept.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

class SingleInstance final : public SingleInstanceService {
 public:
  explicit SingleInstance(SingleInstanceSettings settings) : settings_(std::move(settings)) {}

  // The hook shares ownership of the slot and does not touch the service, so it may be called
  // after the service is gone, or before setup has stored a listener.
  std::function<void()> release_hook() const override {
    return [slot = slot_] { slot->release(); };
  }

  std::string_view name() const override { return "single_instance"; }

  void setup(App& app) override {
    auto location = single_instance_socket_path(std::getenv("XDG_RUNTIME_DIR"), "/tmp",
                                                settings_.identifier);
    if (!location) {
      std::cerr << "single_instance failed to notify - launching normally: " << location.error() << std::endl;
      return;
    }
    const std::string& path = *location;

    // Until this copy listens (or hands over), no other copy decides.
    StartLock start_lock(path);
    auto handover = send_handoff(path, build_handoff_message(working_directory(), command_line()));
    if (!handover) {
      std::cerr << "single_instance failed to notify - launching normally: " << handover.error() << std::endl;
      return;
    }
    if (*handover == HandoffResult::Sent) {
      // Nothing of this copy has started yet; the shell skips the rest of
      // start-up and the exit hooks, and the process ends with status 0.
      app.exit(0);
      return;
    }

    // Reached only when the hand-over did not fail and nothing was sent, so this copy takes the
    // socket.
    auto listener = HandoffListener::start(
        path,
        [&app, callback = settings_.on_second_launch](Handoff handoff) {
          if (!callback) return;
          // Moves the work to the main loop, so the callback does not run where the listener
          // received the message. The callback is captured by copy and does not depend on this
          // service's settings.
          app.post_to_main([&app, callback, handoff = std::move(handoff)]() mutable {
            callback(app, std::move(handoff.arguments), std::move(handoff.working_directory));
          });
        },
        [](const std::string& read_error) {
          std::cerr << "single_instance failed to be notified: " << read_error << std::endl;
        });
    if (!listener) {
      std::cerr << "single_instance failed to listen to other processes - launching normally: "
                << listener.error() << std::endl;
      return;
    }
    slot_->hold(std::move(*listener));
  }

  void run_exit(App&) override { slot_->release(); }

 private:
  SingleInstanceSettings settings_;
  std::shared_ptr<ListenerSlot> slot_ = std::make_shared<ListenerSlot>();
};

}  // namespace

std::unique_ptr<SingleInstanceService> make_single_instance_service(SingleInstanceSettings settings) {
  return std::make_unique<SingleInstance>(std::move(settings));
}

}  // namespace nb
