// Posts notifications to the desktop's notification server
// (org.freedesktop.Notifications) on the session bus. Asynchronous: post()
// returns at once and delivery failures are dropped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/services/notifications/notification_request.h"
#include "host/base/icon_bitmap.h"

typedef struct _GVariant GVariant;

namespace nb {

struct SentNotifications;

// An action the player took on one of our notifications: a button's id, or
// "default" for a click on its body.
struct NotificationAction {
  std::string action;
  std::string action_type;
  nlohmann::json extra;
};

class DbusNotifier {
 public:
  using ActionHandler = std::function<void(const NotificationAction&)>;

  // The image drawn from `art` at kImageSize (or the nearest larger size) is
  // shown when a request names no icon of its own; it is decoded at the first
  // notification. `desktop_entry` is the name of our desktop entry without
  // ".desktop" (the application identifier), sent as the `desktop-entry` hint.
  DbusNotifier(std::vector<IconArt> art, std::string desktop_entry);
  ~DbusNotifier();
  DbusNotifier(const DbusNotifier&) = delete;
  DbusNotifier& operator=(const DbusNotifier&) = delete;

  // Sharp on HiDPI screens, where servers show images at 64 pixels or more.
  static constexpr int kImageSize = 128;

  // Where the server has the "actions" capability, the request's actions
  // are offered as buttons and a click on the body as "default"; the server's
  // answers (ActionInvoked from the server's own name only) reach `handler`
  // on the main loop. Without the capability nothing is offered.
  void set_action_handler(ActionHandler handler);

  void post(const NotificationRequest& request);
  // Posts still on their way (tests wait for zero).
  int in_flight() const { return *in_flight_; }

 private:
  GVariant* icon_data();

  std::vector<IconArt> art_;
  bool decoded_ = false;
  GVariant* icon_data_ = nullptr;  // "(iiibiiay)" image-data hint, or null
  std::string desktop_entry_;
  std::shared_ptr<std::atomic<int>> in_flight_ = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<SentNotifications> sent_;  // what the server's answers are matched against
};

}  // namespace nb
