/*
 * Maps the page's loosely typed JSON options onto a NotificationRequest, with a fallback for each
 * text that is missing or not a string, so malformed options are not rejected.
 */
#include "host/services/notifications/notification_request.h"

namespace nb {
namespace {

std::optional<std::string> text_option(const nlohmann::json& options, const char* key) {
  if (!options.is_object()) return std::nullopt;
  auto it = options.find(key);
  if (it == options.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

NotificationRequest notification_from_options(const nlohmann::json& options,
                                              std::string_view product_name) {
  NotificationRequest request;
  request.app_name = std::string(product_name);
  // An empty title string is kept; only a missing or non-string one becomes the product name.
  request.summary = text_option(options, "title").value_or(std::string(product_name));
  request.body = text_option(options, "body").value_or("");
  request.icon = text_option(options, "icon").value_or("");
  // Stays unset rather than empty, because the notifier sends a sound hint whenever this holds a
  // value.
  request.sound = text_option(options, "sound");
  request.action_type = text_option(options, "actionTypeId").value_or("");
  if (options.is_object() && options.contains("extra")) request.extra = options["extra"];
  return request;
}

}  // namespace nb
