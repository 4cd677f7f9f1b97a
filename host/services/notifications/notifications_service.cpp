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
    auto notifier = std::make_shared<DbusNotifier>(settings_.icon, settings_.desktop_entry);
    register_notification_operations(registry, notifier, settings_.product_name);
  }

 private:
  NotificationSettings settings_;
};

}  // namespace

void register_notification_operations(OperationRegistry& registry,
                                      std::shared_ptr<DbusNotifier> notifier,
                                      std::string product_name) {
  registry.add_service_operation("is_notification_permission_granted",
                                 [](const json&, const CallContext&, Reply reply) { reply.ok(true); });
  registry.add_service_operation("request_notification_permission",
                                 [](const json&, const CallContext&, Reply reply) { reply.ok("granted"); });
  registry.add_service_operation(
      "show_notification", [notifier, product_name](const json& args, const CallContext&, Reply reply) {
        auto options = object_arg(args, "options", "show_notification", reply);
        if (!options) return;
        notifier->post(notification_from_options(*options, product_name));
        reply.ok();
      });
  registry.add_service_operation(
      "notification_batch", [notifier, product_name](const json& args, const CallContext&, Reply reply) {
        const json* list = args.is_object() && args.contains("notifications") ? &args["notifications"] : nullptr;
        if (!list) return reply.error(missing_key_error("notification_batch", "notifications"));
        if (!list->is_array())
          return reply.error(invalid_type_error("notification_batch", "notifications", *list, "a sequence"));
        for (const json& options : *list) notifier->post(notification_from_options(options, product_name));
        reply.ok();
      });
  // Nothing is ever scheduled for later, so there is nothing pending to list or cancel.
  registry.add_service_operation("notification_get_pending",
                                 [](const json&, const CallContext&, Reply reply) { reply.ok(json::array()); });
  registry.add_service_operation("notification_cancel",
                                 [](const json&, const CallContext&, Reply reply) { reply.ok(); });
  registry.add_service_operation("notification_cancel_all",
                                 [](const json&, const CallContext&, Reply reply) { reply.ok(); });
}

std::unique_ptr<Service> make_notifications_service(NotificationSettings settings) {
  return std::make_unique<NotificationsService>(std::move(settings));
}

}  // namespace nb
