#include "host/services/updater/updater_service.h"

namespace nb {
namespace {

// Registered in its place in the start-up order; filled in by its own work.
class UpdaterService final : public Service {
 public:
  std::string_view name() const override { return "updater"; }
};

}  // namespace

std::unique_ptr<Service> make_updater_service() { return std::make_unique<UpdaterService>(); }

}  // namespace nb
