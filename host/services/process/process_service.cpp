// The process service: `restart_app` ends the event loop, so every service
// persists its state and the single-instance socket is removed, and then
// replaces this process with the program in the application directory. A
// program that plainly cannot start is refused first: this copy keeps
// running and the page hears why.
#include "host/services/process/process_service.h"

#include <filesystem>

#include "host/services/process/restart.h"
#include "host/services/updater/app_dir.h"
#include "host/shell/app.h"
#include "host/shell/engine_switches.h"

namespace nb {
namespace {

class ProcessService final : public Service {
 public:
  explicit ProcessService(ProcessSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "process"; }

  void setup(App& app) override {
    app_ = &app;
    // Read now: once an install has replaced the directory, the kernel's
    // link to the running file points nowhere.
    executable_ = updater::running_executable();
  }

  void register_operations(OperationRegistry& registry) override {
    registry.add("restart_app", [this](const json&, const CallContext&, Reply reply) {
      if (executable_.empty()) return reply.error("cannot start the program: its path is unknown");
      if (auto startable = check_startable(restart_target(executable_)); !startable)
        return reply.finish(startable);
      // Otherwise never answered: the page goes away with this process.
      restart_requested_ = true;
      app_->exit(0);
    });
  }

  // Registered last, so every other service has finished its exit work.
  void run_exit(App& app) override {
    if (!restart_requested_) return;
    // Already done by its own exit hook; repeated so the new copy can never
    // hand over to this one, whatever the order of the hooks.
    if (settings_.before_restart) settings_.before_restart();
    // The new copy starts from the user's environment and sets the web
    // engine's switches itself, so it knows which ones are its own.
    exec_restart(restart_target(executable_), web_engine_switches_set());
    // Only if the program changed since it was checked: too late to keep
    // running, but not a success either.
    app.exit(1);
  }

 private:
  ProcessSettings settings_;
  App* app_ = nullptr;
  std::filesystem::path executable_;
  bool restart_requested_ = false;
};

}  // namespace

std::unique_ptr<Service> make_process_service(ProcessSettings settings) {
  return std::make_unique<ProcessService>(std::move(settings));
}

}  // namespace nb
