#include "host/services/notifications/notifier_dbus.h"

#include <gio/gio.h>

namespace nb {
namespace {

struct PendingPost {
  GVariant* parameters;  // floating reference sunk at creation
  std::shared_ptr<std::atomic<int>> in_flight;
};

void finish(PendingPost* post) {
  g_variant_unref(post->parameters);
  --*post->in_flight;
  delete post;
}

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
    g_variant_unref(reply);
  finish(static_cast<PendingPost*>(data));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* post = static_cast<PendingPost*>(data);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) {
    finish(post);  // no session bus: nothing is shown, nothing breaks
    return;
  }
  g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", post->parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified,
                         post);
  g_object_unref(bus);
}

// D-Bus strings must be UTF-8; a stray byte becomes U+FFFD instead of
// failing the whole call.
GVariant* valid_text(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), -1);
  return g_variant_new_take_string(valid);
}

}  // namespace

DbusNotifier::DbusNotifier(const IconBitmap& icon) {
  if (!icon.rgba || icon.width <= 0 || icon.height <= 0) return;
  const gsize size = static_cast<gsize>(icon.width) * icon.height * 4;
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon.rgba, size, 1);
  icon_data_ = g_variant_ref_sink(g_variant_new("(iiibii@ay)", icon.width, icon.height,
                                                icon.width * 4, TRUE, 8, 4, pixels));
}

DbusNotifier::~DbusNotifier() {
  if (icon_data_) g_variant_unref(icon_data_);
}

void DbusNotifier::post(const NotificationRequest& request) {
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (request.icon.empty() && icon_data_)
    g_variant_builder_add(&hints, "{sv}", "image-data", icon_data_);
  if (request.sound) g_variant_builder_add(&hints, "{sv}", "sound-name", valid_text(*request.sound));

  GVariant* parameters = g_variant_new(
      "(su@s@s@s@asa{sv}i)", request.app_name.c_str(), 0u, valid_text(request.icon),
      valid_text(request.summary), valid_text(request.body), g_variant_new_strv(nullptr, 0),
      &hints, -1);
  ++*in_flight_;
  auto* post = new PendingPost{g_variant_ref_sink(parameters), in_flight_};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, post);
}

}  // namespace nb
