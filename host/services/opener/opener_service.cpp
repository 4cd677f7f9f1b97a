#include "host/services/opener/opener_service.h"

namespace nb {
namespace {

// Registered in its place in the start-up order; filled in by its own work.
class OpenerService final : public Service {
 public:
  std::string_view name() const override { return "opener"; }
};

}  // namespace

std::unique_ptr<Service> make_opener_service() { return std::make_unique<OpenerService>(); }

}  // namespace nb
