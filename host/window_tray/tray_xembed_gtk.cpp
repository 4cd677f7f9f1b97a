// GtkStatusIcon and GtkMenu glue for the fallback tray icon.
#include "host/window_tray/tray_xembed_gtk.h"

#include <gdk/gdkx.h>

#include "host/window_tray/tray_menu.h"

// GtkStatusIcon and gtk_menu_popup are deprecated in GTK 3 but remain the only
// way to reach an XEmbed system tray and to place a menu at given screen
// coordinates without a triggering event. They go with a move to GTK 4, which
// has neither the API nor XEmbed.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace nb {
namespace {

constexpr const char* kIdKey = "nb-tray-item-id";

GdkPixbuf* pixbuf_from(const TrayPixmap& image) {
  // ARGB back to the RGBA gdk-pixbuf wants.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
  if (!pixbuf) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* s = &image.argb[(std::size_t(y) * image.width + x) * 4];
      guchar* d = pixels + std::size_t(y) * stride + std::size_t(x) * 4;
      d[0] = s[1], d[1] = s[2], d[2] = s[3], d[3] = s[0];
    }
  }
  return pixbuf;
}

// While a status icon is made, GTK's own notify handler copies a boxed
// property value three times (g_object_get) and never frees the copies; the
// sanitizer run's leak suppressions (tests/sanitize/lsan.supp) find those
// copies by this frame.
// The checked cast after the call keeps this frame on the stack while GTK
// makes the icon (a bare `return` of the call would become a jump).
[[gnu::noinline]] GtkStatusIcon* new_status_icon(GdkPixbuf* pixbuf) {
  return GTK_STATUS_ICON(gtk_status_icon_new_from_pixbuf(pixbuf));
}

}  // namespace

Outcome<std::unique_ptr<TrayXEmbedIcon>> TrayXEmbedIcon::create(const TrayPixmap& image,
                                                                const std::string& tooltip, Callbacks callbacks) {
  std::unique_ptr<TrayXEmbedIcon> icon(new TrayXEmbedIcon(std::move(callbacks)));
  if (auto built = icon->build(image, tooltip); !built) return built.failure();
  return icon;
}

Outcome<Done> TrayXEmbedIcon::build(const TrayPixmap& image, const std::string& tooltip) {
  GObjectPtr<GdkPixbuf> pixbuf(pixbuf_from(image));
  if (!pixbuf) return Failure{"cannot create the tray icon image"};
  // XEmbed is X11's: on a Wayland display there is no such tray, and
  // GtkStatusIcon only complains. The menu still serves the StatusNotifierItem.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    icon_.reset(new_status_icon(pixbuf.get()));
    if (!icon_) return Failure{"cannot create the tray icon"};
    gtk_status_icon_set_visible(icon_.get(), FALSE);
    gtk_status_icon_set_title(icon_.get(), tooltip.c_str());
    set_tooltip(tooltip);
  }

  menu_ = gtk_menu_new();
  if (!menu_) return Failure{"cannot create the tray menu"};
  g_object_ref_sink(menu_);
  for (const TrayMenuItem& entry : tray_menu()) {
    const std::string text(entry.text);
    GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
    if (!item) return Failure{"cannot create a tray menu item"};
    gtk_widget_set_sensitive(item, entry.enabled);
    // tray_menu() holds string literals, so the id stays valid and terminated.
    g_object_set_data(G_OBJECT(item), kIdKey, const_cast<char*>(entry.id.data()));
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer user) {
                       auto* self = static_cast<TrayXEmbedIcon*>(user);
                       auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
                       if (id && self->callbacks_.on_menu_item) self->callbacks_.on_menu_item(id);
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);

  if (!icon_) return Done{};
  // Toggle on the left button's release only: a press, or any other button,
  // does nothing here.
  g_signal_connect(icon_.get(), "button-release-event",
                   G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer user) -> gboolean {
                     auto* self = static_cast<TrayXEmbedIcon*>(user);
                     if (event->type == GDK_BUTTON_RELEASE && event->button == GDK_BUTTON_PRIMARY &&
                         self->callbacks_.on_left_release)
                       self->callbacks_.on_left_release();
                     return FALSE;
                   }),
                   this);
  g_signal_connect(icon_.get(), "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer user) {
                     auto* self = static_cast<TrayXEmbedIcon*>(user);
                     gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                                    button, time);
                   }),
                   this);
  return Done{};
}

TrayXEmbedIcon::~TrayXEmbedIcon() {
  if (icon_) {
    g_signal_handlers_disconnect_by_data(icon_.get(), this);
    gtk_status_icon_set_visible(icon_.get(), FALSE);
  }
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

void TrayXEmbedIcon::set_visible(bool visible) {
  if (icon_) gtk_status_icon_set_visible(icon_.get(), visible);
}

bool TrayXEmbedIcon::visible() const { return icon_ && gtk_status_icon_get_visible(icon_.get()); }

void TrayXEmbedIcon::set_tooltip(const std::string& text) {
  // An empty text clears the tooltip instead of showing an empty box.
  if (icon_) gtk_status_icon_set_tooltip_text(icon_.get(), text.empty() ? nullptr : text.c_str());
}

void TrayXEmbedIcon::set_image(const TrayPixmap& image) {
  GObjectPtr<GdkPixbuf> pixbuf(pixbuf_from(image));
  if (icon_ && pixbuf) gtk_status_icon_set_from_pixbuf(icon_.get(), pixbuf.get());
}

void TrayXEmbedIcon::popup_menu_at(int x, int y) {
  // GTK may ask for the position again later (on a resize), so it is kept.
  popup_x_ = x, popup_y_ = y;
  gtk_menu_popup(
      GTK_MENU(menu_), nullptr, nullptr,
      +[](GtkMenu*, gint* x, gint* y, gboolean* push_in, gpointer user) {
        auto* self = static_cast<TrayXEmbedIcon*>(user);
        *x = self->popup_x_, *y = self->popup_y_, *push_in = TRUE;
      },
      this, 0, gtk_get_current_event_time());
}

}  // namespace nb

G_GNUC_END_IGNORE_DEPRECATIONS
