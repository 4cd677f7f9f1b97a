#include "host/services/notifications/notifications_service.h"

namespace nb {
namespace {

// Registered in its place in the start-up order; filled in by its own work.
class NotificationsService final : public Service {
 public:
  std::string_view name() const override { return "notifications"; }
};

}  // namespace

std::unique_ptr<Service> make_notifications_service() { return std::make_unique<NotificationsService>(); }

}  // namespace nb
