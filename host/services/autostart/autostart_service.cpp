#include "host/services/autostart/autostart_service.h"

namespace nb {
namespace {

// Registered in its place in the start-up order; filled in by its own work.
class AutostartService final : public Service {
 public:
  std::string_view name() const override { return "autostart"; }
};

}  // namespace

std::unique_ptr<Service> make_autostart_service() { return std::make_unique<AutostartService>(); }

}  // namespace nb
