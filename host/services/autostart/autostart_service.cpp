#include "host/services/autostart/autostart_service.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "host/services/autostart/autostart_entry.h"
#include "host/base/user_files.h"
#include "host/shell/app.h"

namespace nb {
namespace {

// The running executable with symbolic links resolved. A replaced or deleted
// executable keeps the kernel's " (deleted)" text, which then fails the
// existence check.
std::string current_executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n < 0) return {};
  std::string link(buffer, static_cast<std::size_t>(n));
  if (char* real = realpath(link.c_str(), nullptr)) {
    std::string resolved = real;
    free(real);
    return resolved;
  }
  return link;
}

class AutostartService final : public Service {
 public:
  explicit AutostartService(AutostartSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "autostart"; }

  void register_operations(OperationRegistry& registry) override {
    registry.add("autostart_enable", [this](const json&, const CallContext&, Reply reply) {
      reply.finish(entry().enable(current_executable_path()));
    });
    registry.add("autostart_disable", [this](const json&, const CallContext&, Reply reply) {
      reply.finish(entry().disable());
    });
    registry.add("autostart_is_enabled", [this](const json&, const CallContext&, Reply reply) {
      reply.ok(entry().is_enabled());
    });
  }

 private:
  // Resolved per call: the home may be unknown at start and the page only
  // asks when the player opens the menu.
  AutostartEntry entry() const {
    return AutostartEntry(user_config_home(), settings_.identifier, settings_.product_name);
  }

  AutostartSettings settings_;
};

}  // namespace

std::unique_ptr<Service> make_autostart_service(AutostartSettings settings) {
  return std::make_unique<AutostartService>(std::move(settings));
}

}  // namespace nb
