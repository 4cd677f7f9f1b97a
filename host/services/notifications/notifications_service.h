// The notification service: the page's `Notification` calls
// (`is_notification_permission_granted`, `request_notification_permission`,
// `show_notification`) delivered to the desktop's notification server, and
// the player's answers to them: the page registers its action types (the
// buttons a notification of each type offers) and one listener, which hears
// each action taken ("default" for a click on the body) with the
// notification's `actionTypeId` and `extra`. Permission always reads
// "granted".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/base/icon_bitmap.h"
#include "host/shell/service.h"

namespace nb {

class DbusNotifier;

struct NotificationSettings {
  std::vector<IconArt> icon_art;  // its image is shown when a notification names no icon
  std::string desktop_entry;  // our desktop entry's name (the identifier)
  std::string product_name;   // the title when a notification has none
};

std::unique_ptr<Service> make_notifications_service(NotificationSettings settings);

// The five operations over a given notifier; the service registers these.
void register_notification_operations(OperationRegistry& registry,
                                      std::shared_ptr<DbusNotifier> notifier,
                                      std::string product_name);

}  // namespace nb
