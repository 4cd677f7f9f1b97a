// Posts notifications to the desktop's notification server
// (org.freedesktop.Notifications) on the session bus. Asynchronous: post()
// returns at once and delivery failures are dropped.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "host/services/notifications/notification_request.h"
#include "host/base/icon_bitmap.h"

typedef struct _GVariant GVariant;

namespace nb {

class DbusNotifier {
 public:
  // `icon` is shown when a request names no icon of its own; `desktop_entry`
  // is the name of our desktop entry without ".desktop" (the application
  // identifier), sent as the `desktop-entry` hint.
  DbusNotifier(const IconBitmap& icon, std::string desktop_entry);
  ~DbusNotifier();
  DbusNotifier(const DbusNotifier&) = delete;
  DbusNotifier& operator=(const DbusNotifier&) = delete;

  void post(const NotificationRequest& request);
  // Posts still on their way (tests wait for zero).
  int in_flight() const { return *in_flight_; }

 private:
  GVariant* icon_data_ = nullptr;  // "(iiibiiay)" image-data hint, or null
  std::string desktop_entry_;
  std::shared_ptr<std::atomic<int>> in_flight_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace nb
