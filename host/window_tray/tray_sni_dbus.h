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

// The skeleton gdbus-codegen makes from the interface's XML file.
typedef struct _NbSniStatusNotifierItem NbSniStatusNotifierItem;

namespace nb {

class TraySni {
 public:
  struct Properties {
    std::string id;     // Id: the application identifier
    std::string title;  // Title
    std::string tooltip;
    std::vector<TrayPixmap> pixmaps;
    std::vector<TrayPixmap> attention_pixmaps;  // shown while the item needs attention
    std::string icon_name;  // IconName: a theme icon preferred over the pixmaps, or empty
    std::string menu_path;  // object path of the exported dbusmenu
  };
  struct Callbacks {
    std::function<void()> on_activate;                   // primary (left) click
    std::function<void(int x, int y)> on_context_menu;   // host asks us to show the menu
    std::function<void(bool registered)> on_registered;  // a watcher took or dropped the item
  };

  // Exports the item on `bus`. Throws std::runtime_error when it cannot be
  // exported; a missing watcher is not an error.
  TraySni(GDBusConnection* bus, const Properties& properties, Callbacks callbacks);
  ~TraySni();
  TraySni(const TraySni&) = delete;
  TraySni& operator=(const TraySni&) = delete;

  // Replaces the tooltip text and emits NewToolTip.
  void set_tooltip(const std::string& text);
  // Status "NeedsAttention" (hosts show the attention icon) or "Active";
  // emits NewStatus when it changes.
  void set_needs_attention(bool needed);
  const std::string& bus_name() const { return bus_name_; }

 private:
  static gboolean on_activate(NbSniStatusNotifierItem*, GDBusMethodInvocation*, gint x, gint y, gpointer self);
  static gboolean on_context_menu(NbSniStatusNotifierItem*, GDBusMethodInvocation*, gint x, gint y, gpointer self);
  static gboolean on_secondary_activate(NbSniStatusNotifierItem*, GDBusMethodInvocation*, gint x, gint y,
                                        gpointer self);
  static gboolean on_scroll(NbSniStatusNotifierItem*, GDBusMethodInvocation*, gint delta, const gchar* orientation,
                            gpointer self);
  void register_with_watcher();
  void set_registered(bool registered);

  GDBusConnection* bus_;  // borrowed; the owner keeps it alive
  Callbacks callbacks_;
  std::string bus_name_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<NbSniStatusNotifierItem> skeleton_;  // generated from dbus/org.kde.StatusNotifierItem.xml
  guint own_id_ = 0;
  guint watch_id_ = 0;
  bool name_settled_ = false;   // the name request has been answered either way
  bool watcher_present_ = false;
  std::optional<bool> registered_;  // unknown until the watcher question is answered
};

}  // namespace nb
