#include "host/services/single_instance/single_instance_service.h"

namespace nb {
namespace {

// Registered in its place in the start-up order; filled in by its own work.
class Single_instanceService final : public Service {
 public:
  std::string_view name() const override { return "single_instance"; }
};

}  // namespace

std::unique_ptr<Service> make_single_instance_service() { return std::make_unique<Single_instanceService>(); }

}  // namespace nb
