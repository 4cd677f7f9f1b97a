// A desktop notification as the page asks for it (`show_notification`
// options) turned into what the notification server is sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace nb {

struct NotificationRequest {
  std::string app_name;
  std::string summary;  // the title, else the product name
  std::string body;
  std::string icon;  // an icon name or file the page chose; empty: the program's own icon
  std::optional<std::string> sound;
  // `actionTypeId`: which of the page's action types the notification
  // offers, and `extra`, handed back with an action taken on it.
  std::string action_type;
  nlohmann::json extra;
  // The buttons of that type: (action id, label), filled in by the service.
  std::vector<std::pair<std::string, std::string>> actions;
};

// Options other than title, body, icon, sound, actionTypeId and extra are
// accepted and ignored.
NotificationRequest notification_from_options(const nlohmann::json& options,
                                              std::string_view product_name);

}  // namespace nb
