#include "host/services/process/process_service.h"

namespace nb {
namespace {

// Registered in its place in the start-up order; filled in by its own work.
class ProcessService final : public Service {
 public:
  std::string_view name() const override { return "process"; }
};

}  // namespace

std::unique_ptr<Service> make_process_service() { return std::make_unique<ProcessService>(); }

}  // namespace nb
