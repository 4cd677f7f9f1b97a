#include "host/window_tray/tray_host_probe.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <X11/Xlib.h>

#include <string>

#include "host/base/glib_ptr.h"

namespace nb {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// A hide waits for these answers; a watcher that does not answer this fast is
// taken as there.
constexpr int kCallTimeoutMs = 500;

bool watcher_has_host() {
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GVariant* owned = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  if (!owned) return false;
  gboolean has_owner = FALSE;
  g_variant_get(owned, "(b)", &has_owner);
  g_variant_unref(owned);
  if (!has_owner) return false;
  // A watcher with no host registered (a desktop still starting its panel)
  // shows nothing. A watcher that cannot say counts as showing the icon.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  if (!reply) return true;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  bool registered = !g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

bool xembed_manager_present(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return false;  // the fallback icon is X11 only
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  int screen = GDK_SCREEN_XNUMBER(gdk_display_get_default_screen(display));
  std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  return XGetSelectionOwner(xdisplay, gdk_x11_get_xatom_by_name_for_display(display, selection.c_str())) != None;
}

}  // namespace

bool tray_host_present(GdkDisplay* display) {
  return xembed_manager_present(display) || watcher_has_host();
}

}  // namespace nb
