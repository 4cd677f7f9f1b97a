// The tray icon on Linux: a StatusNotifierItem with a dbusmenu menu, and an
// XEmbed status icon shown instead while no StatusNotifierWatcher has taken the
// item (a couple of seconds after the watcher is found missing). Knows nothing
// of the application: clicks reach it through callbacks.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/glib_ptr.h"
#include "host/base/outcome.h"
#include "host/window_tray/tray_icon_pixmaps.h"

namespace nb {

class TrayDbusMenu;
class TraySni;
class TrayXEmbedIcon;

class TrayItem {
 public:
  struct Options {
    std::string app_id;  // the StatusNotifierItem Id
    std::string title;
    std::string tooltip;
    std::vector<IconArt> icon_art;  // the icon drawn for each size
  };
  struct Callbacks {
    std::function<void()> on_activate;                       // left click (released)
    std::function<void(std::string_view id)> on_menu_item;  // a menu item was chosen
  };

  // Needs GTK initialised. Throws std::runtime_error when the icon or its menu
  // cannot be created; no session bus or no watcher only means the fallback.
  // Where the desktop entry `app_id`.desktop is installed, the item also names
  // its icon, which the tray host then takes from the icon theme at the size
  // it draws.
  TrayItem(const Options& options, Callbacks callbacks);
  ~TrayItem();
  TrayItem(const TrayItem&) = delete;
  TrayItem& operator=(const TrayItem&) = delete;

  // Replaces the tooltip on the bus (NewToolTip) and on the fallback icon.
  void set_tooltip(const std::string& text);
  // While an alarm rings: the attention icon, on the bus (status
  // "NeedsAttention") and on the fallback icon.
  void set_needs_attention(bool needed);
  bool fallback_visible() const;

 private:
  void activate();
  void menu_item(std::string_view id);
  Outcome<TrayXEmbedIcon*> fallback();
  void show_fallback_soon();
  void cancel_fallback_timer();

  Callbacks callbacks_;
  TrayPixmap fallback_image_;
  TrayPixmap fallback_attention_image_;
  bool needs_attention_ = false;
  std::string tooltip_;
  GObjectPtr<GDBusConnection> bus_;
  std::unique_ptr<TrayXEmbedIcon> xembed_;
  guint fallback_timer_ = 0;
  std::unique_ptr<TrayDbusMenu> menu_;
  std::unique_ptr<TraySni> sni_;
};

}  // namespace nb
