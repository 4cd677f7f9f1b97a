// The tray icon as an org.kde.StatusNotifierItem on the session bus: exports
// the item, owns its well-known name, registers it with the
// StatusNotifierWatcher and registers again whenever a watcher appears.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/base/glib_ptr.h"
#include "host/window_tray/tray_icon_pixmaps.h"

namespace nb {

class TraySni {
 public:
  struct Properties {
    std::string id;     // Id: the application identifier
    std::string title;  // Title
    std::string tooltip;
    std::vector<TrayPixmap> pixmaps;
    std::string menu_path;  // object path of the exported dbusmenu
  };
  struct Callbacks {
    std::function<void()> on_activate;                   // primary (left) click
    std::function<void(int x, int y)> on_context_menu;   // host asks us to show the menu
    std::function<void(bool registered)> on_registered;  // a watcher took or dropped the item
  };

  // Exports the item on `bus`. Throws std::runtime_error when it cannot be
  // exported; a missing watcher is not an error.
  TraySni(GDBusConnection* bus, Properties properties, Callbacks callbacks);
  ~TraySni();
  TraySni(const TraySni&) = delete;
  TraySni& operator=(const TraySni&) = delete;

  // Replaces the tooltip text and emits NewToolTip.
  void set_tooltip(const std::string& text);
  const std::string& bus_name() const { return bus_name_; }

 private:
  static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* interface,
                             const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char* sender, const char* path, const char* interface,
                                   const char* property, GError** error, gpointer self);
  GVariant* property(const std::string& name) const;
  GVariant* tooltip_value() const;
  void register_with_watcher();
  void set_registered(bool registered);

  GDBusConnection* bus_;  // borrowed; the owner keeps it alive
  Properties properties_;
  Callbacks callbacks_;
  std::string bus_name_;
  GObjectPtr<GCancellable> cancellable_;
  guint object_id_ = 0;
  guint own_id_ = 0;
  guint watch_id_ = 0;
  bool name_settled_ = false;   // the name request has been answered either way
  bool watcher_present_ = false;
  std::optional<bool> registered_;  // unknown until the watcher question is answered
};

}  // namespace nb
