// The fallback tray icon for desktops without a StatusNotifierWatcher: an
// XEmbed status icon (GtkStatusIcon) with the same menu as a GtkMenu. The menu
// also answers a StatusNotifierItem host that asks the item to draw its own.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include <memory>

#include "host/base/glib_ptr.h"
#include "host/base/outcome.h"
#include "host/window_tray/tray_icon_pixmaps.h"

namespace nb {

class TrayXEmbedIcon {
 public:
  struct Callbacks {
    std::function<void()> on_left_release;
    std::function<void(std::string_view id)> on_menu_item;
  };

  // Starts hidden. Fails when the icon or the menu cannot be created.
  static Outcome<std::unique_ptr<TrayXEmbedIcon>> create(const TrayPixmap& image, const std::string& tooltip,
                                                         Callbacks callbacks);
  ~TrayXEmbedIcon();
  TrayXEmbedIcon(const TrayXEmbedIcon&) = delete;
  TrayXEmbedIcon& operator=(const TrayXEmbedIcon&) = delete;

  void set_visible(bool visible);
  bool visible() const;
  void set_tooltip(const std::string& text);
  void set_image(const TrayPixmap& image);
  // Pops the menu up at screen position (x, y).
  void popup_menu_at(int x, int y);

 private:
  explicit TrayXEmbedIcon(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}
  Outcome<Done> build(const TrayPixmap& image, const std::string& tooltip);

  Callbacks callbacks_;
  GObjectPtr<GtkStatusIcon> icon_;
  GtkWidget* menu_ = nullptr;  // owned through a sunk reference
  int popup_x_ = 0, popup_y_ = 0;
};

}  // namespace nb
