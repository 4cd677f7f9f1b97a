/*
 * Registers three operations that answer without waiting for the desktop: two reply with
 * constants, and the third hands a request to a D-Bus notifier first. The handler that shows
 * notifications keeps its own share of the notifier and a copy of the product name, so it does not
 * depend on the service object.
 */
#include "host/services/notifications/notifications_service.h"

#include "host/services/notifications/notifier_dbus.h"
#include "host/shell/app.h"
#include "host/shell/args.h"

namespace nb {
namespace {

class NotificationsService final : public Service {
 public:
  explicit NotificationsService(NotificationSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "notifications"; }

  void register_operations(OperationRegistry& registry) override {
    // One notifier serves every notification of this registration, so the icon art is decoded at
    // most once and then reused.
    auto notifier = std::make_shared<DbusNotifier>(settings_.icon_art, settings_.desktop_entry);
    register_notification_operations(registry, notifier, settings_.product_name);
  }

 private:
  NotificationSettings settings_;
};

}  // namespace

void register_notification_operations(OperationRegistry& registry,
                                      std::shared_ptr<DbusNotifier> notifier,
                                      std::string product_name) {
  // The page's Notification object asks for its permission at load and before
  // a notification; the answer is always yes.
  registry.add("is_notification_permission_granted",
               [](const json&, const CallContext&, Reply reply) { reply.ok(true); });
  registry.add("request_notification_permission",
               [](const json&, const CallContext&, Reply reply) { reply.ok("granted"); });
  registry.add("show_notification",
               [notifier, product_name](const json& args, const CallContext&, Reply reply) {
                 auto options = object_arg(args, "options", "show_notification", reply);
                 if (!options) return;
                 // Posting copies the request and only starts the bus calls, so the temporary may
                 // end here and the reply below does not mean the notification was shown.
                 notifier->post(notification_from_options(*options, product_name));
                 reply.ok();
               });
}

std::unique_ptr<Service> make_notifications_service(NotificationSettings settings) {
  return std::make_unique<NotificationsService>(std::move(settings));
}

}  // namespace nb
