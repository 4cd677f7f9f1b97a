/*
 * Registers the page's notification calls over one DbusNotifier and routes the player's answers
 * back to the page. The operations and the notifier's action handler share one ActionTypes object,
 * which lives as long as any of them. Registered types supply the buttons when show_notification
 * builds its request, so a type has to be registered before a notification that uses it. The
 * listener is looked up only when an action arrives, so it may be registered or replaced after the
 * notification was posted.
 */
#include "host/services/notifications/notifications_service.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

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
    auto notifier = std::make_shared<DbusNotifier>(settings_.icon_art, settings_.desktop_entry);
    register_notification_operations(registry, notifier, settings_.product_name);
  }

 private:
  NotificationSettings settings_;
};

}  // namespace

namespace {

// The buttons of each action type the page registered, and where the
// player's answers go.
struct ActionTypes {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> types;
  Channel listener;
};

constexpr const char* kExpectedTypes = "an array of {id, actions: [{id, title}]} with texts";

// Checks and reads notification_register_action_types' `types`.
std::optional<decltype(ActionTypes::types)> read_action_types(const json& value) {
  if (!value.is_array()) return std::nullopt;
  decltype(ActionTypes::types) out;
  for (const json& type : value) {
    if (!type.is_object() || !type.contains("id") || !type["id"].is_string() || !type.contains("actions") ||
        !type["actions"].is_array())
      return std::nullopt;
    // A type id listed twice gets one combined list: entries with one and two actions under the
    // same id give three buttons. An empty actions array still registers the type.
    auto& actions = out[type["id"].get<std::string>()];
    for (const json& action : type["actions"]) {
      // The notifier uses "default" for a click on the body, so a button with that id could not be
      // told apart from it. One bad action rejects the whole registration.
      if (!action.is_object() || !action.contains("id") || !action["id"].is_string() || !action.contains("title") ||
          !action["title"].is_string() || action["id"] == "default")
        return std::nullopt;
      actions.emplace_back(action["id"].get<std::string>(), action["title"].get<std::string>());
    }
  }
  return out;
}

}  // namespace

void register_notification_operations(OperationRegistry& registry,
                                      std::shared_ptr<DbusNotifier> notifier,
                                      std::string product_name) {
  auto actions = std::make_shared<ActionTypes>();
  // Captures the shared state but not the notifier that stores this handler, so the two do not
  // keep each other alive.
  notifier->set_action_handler([actions](const NotificationAction& taken) {
    actions->listener.send({{"actionId", taken.action},
                            {"actionTypeId", taken.action_type.empty() ? json(nullptr) : json(taken.action_type)},
                            {"extra", taken.extra}});
  });
  registry.add("notification_register_action_types", [actions](const json& args, const CallContext&, Reply reply) {
    const json* types = args.is_object() && args.contains("types") ? &args["types"] : nullptr;
    if (!types) return reply.error(missing_key_error("notification_register_action_types", "types"));
    auto read = read_action_types(*types);
    if (!read) return reply.error(invalid_type_error("notification_register_action_types", "types", *types, kExpectedTypes));
    // The whole set is replaced, and only once every entry has passed, so a rejected call leaves
    // the earlier types in place.
    actions->types = std::move(*read);
    reply.ok();
  });
  // The page's one listener; a later registration (a reloaded page) replaces it.
  registry.add("notification_register_listener", [actions](const json& args, const CallContext& context, Reply reply) {
    auto event = string_arg(args, "event", "notification_register_listener", reply);
    if (!event) return;
    if (*event != "actionPerformed")
      return reply.error(invalid_type_error("notification_register_listener", "event", *event, "\"actionPerformed\""));
    // The contains() test has to come first, since operator[] on a const json is undefined for a
    // missing key. A context that cannot open channels ends in the same error as a missing
    // handler.
    Channel channel = args.contains("handler") && context.open_channel ? context.open_channel(args["handler"]) : Channel{};
    if (!channel.valid()) return reply.error(missing_key_error("notification_register_listener", "handler"));
    // Reached only with a valid channel, so a failed registration keeps the previous listener.
    actions->listener = std::move(channel);
    reply.ok();
  });
  // The page's Notification object asks for its permission at load and before
  // a notification; the answer is always yes.
  registry.add("is_notification_permission_granted",
               [](const json&, const CallContext&, Reply reply) { reply.ok(true); });
  registry.add("request_notification_permission",
               [](const json&, const CallContext&, Reply reply) { reply.ok("granted"); });
  registry.add("show_notification",
               [notifier, product_name, actions](const json& args, const CallContext&, Reply reply) {
                 auto options = object_arg(args, "options", "show_notification", reply);
                 if (!options) return;
                 NotificationRequest request = notification_from_options(*options, product_name);
                 // The buttons are copied into this request, so registering types again later does
                 // not change it. An unknown type gives no buttons, yet its id still comes back
                 // with a click on the body.
                 if (auto type = actions->types.find(request.action_type); type != actions->types.end())
                   request.actions = type->second;
                 // This only starts an asynchronous exchange with the bus, so the ok below means
                 // the request was taken, not that anything was shown.
                 notifier->post(request);
                 reply.ok();
               });
}

std::unique_ptr<Service> make_notifications_service(NotificationSettings settings) {
  return std::make_unique<NotificationsService>(std::move(settings));
}

}  // namespace nb
