// Test helper: calls one notification operation the way the page would and
// waits until the notification has left for the session bus's server.
//   notification_send <operation> <arguments as JSON>
// Prints the call's outcome as {"ok": value} or {"err": text}.
#include <glib.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <vector>

#include "host/assets/icon_art.h"
#include "host/services/notifications/notifications_service.h"
#include "host/services/notifications/notifier_dbus.h"
#include "tests/support/registered_operations.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: notification_send <operation> <arguments>\n";
    return 2;
  }
  // The program's own icon art.
  auto notifier = std::make_shared<nb::DbusNotifier>(nb::icon_art(), "com.nebulark.companion");
  nb::test::RegisteredOperations table;
  nb::register_notification_operations(table, notifier, "Nebulark Companion");
  const auto* handler = table.find(argv[1]);
  if (!handler) {
    std::cout << R"({"err":"not found"})" << std::endl;
    return 0;
  }
  nb::json outcome;
  (*handler)(nb::json::parse(argv[2]), nb::CallContext{}, nb::Reply([&](nb::Outcome<nb::json> o) {
               if (o) outcome = {{"ok", *o}};
               else outcome = {{"err", o.error()}};
             }));
  gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (notifier->in_flight() > 0 && g_get_monotonic_time() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  std::cout << outcome.dump() << std::endl;
  return notifier->in_flight() == 0 ? 0 : 1;
}
