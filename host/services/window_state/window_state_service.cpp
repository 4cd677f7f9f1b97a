#include "host/services/window_state/window_state_service.h"

namespace nb {
namespace {

// Registered in its place in the start-up order; filled in by its own work.
class Window_stateService final : public Service {
 public:
  std::string_view name() const override { return "window_state"; }
};

}  // namespace

std::unique_ptr<Service> make_window_state_service() { return std::make_unique<Window_stateService>(); }

}  // namespace nb
