// Puts the StatusNotifierItem, its dbusmenu and the XEmbed fallback together.
#include "host/window_tray/tray_item.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/base/utf8.h"
#include "host/window_tray/tray_dbusmenu.h"
#include "host/window_tray/tray_icon_pixmaps.h"
#include "host/window_tray/tray_sni_dbus.h"
#include "host/window_tray/tray_xembed_gtk.h"

namespace nb {
namespace {

constexpr unsigned kFallbackDelaySeconds = 2;

// The theme icon that our installed desktop entry names, or nothing. Only our
// own entry is read: GIO's index of every installed application costs more
// at start-up than this one file.
std::string desktop_icon_name(const std::string& app_id) {
  std::vector<std::string> dirs{g_get_user_data_dir()};
  for (const gchar* const* dir = g_get_system_data_dirs(); dir && *dir; ++dir) dirs.emplace_back(*dir);
  for (const std::string& dir : dirs) {
    GCharPtr path(g_build_filename(dir.c_str(), "applications", (app_id + ".desktop").c_str(), nullptr));
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> entry(g_key_file_new(), g_key_file_free);
    if (!g_key_file_load_from_file(entry.get(), path.get(), G_KEY_FILE_NONE, nullptr)) continue;
    GCharPtr icon(g_key_file_get_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON, nullptr));
    // A file path is no theme icon; the pixmaps serve then.
    if (!icon || !*icon.get() || g_path_is_absolute(icon.get())) return {};
    return icon.get();
  }
  return {};
}

}  // namespace

TrayItem::TrayItem(const Options& options, Callbacks callbacks) : callbacks_(std::move(callbacks)) {
  std::vector<TrayPixmap> pixmaps;
  try {
    std::vector<RgbaImage> art;
    for (const IconArt& a : options.icon_art)
      if (auto image = decode_png(a.png, a.png_size)) art.push_back(std::move(*image));
    pixmaps = tray_pixmaps(art);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("cannot create the tray icon: ") + e.what());
  }

  std::vector<TrayPixmap> attention;
  for (const TrayPixmap& p : pixmaps) attention.push_back(with_attention_dot(p));
  fallback_image_ = pixmaps.back();
  fallback_attention_image_ = attention.back();
  tooltip_ = options.tooltip;

  bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus_) {
    // No session bus, so no tray host can find us: the fallback now, and its
    // failure is the tray's failure.
    auto icon = fallback();
    if (!icon) throw std::runtime_error(icon.error());
    (*icon)->set_visible(true);
    return;
  }
  menu_ = std::make_unique<TrayDbusMenu>([this](std::string_view id) { menu_item(id); });
  sni_ = std::make_unique<TraySni>(
      bus_.get(),
      TraySni::Properties{options.app_id, options.title, options.tooltip, std::move(pixmaps),
                          std::move(attention), desktop_icon_name(options.app_id), TrayDbusMenu::kPath},
      TraySni::Callbacks{
          [this] { activate(); },
          [this](int x, int y) {
            if (auto icon = fallback()) (*icon)->popup_menu_at(x, y);
          },
          [this](bool registered) {
            if (!registered) {
              show_fallback_soon();
            } else {
              cancel_fallback_timer();
              if (xembed_) xembed_->set_visible(false);
            }
          },
      });
}

TrayItem::~TrayItem() { cancel_fallback_timer(); }

// With no watcher, the fallback icon waits a couple of seconds: found missing
// at start-up in the main loop's first turn, the icon's X requests and style
// work (some 10 ms of CPU, twice that in wall-clock time) came before the bar's
// window was mapped. A tray host that takes the item in the meantime means no
// fallback at all.
void TrayItem::show_fallback_soon() {
  if (fallback_timer_) return;
  fallback_timer_ = g_timeout_add_seconds(
      kFallbackDelaySeconds,
      +[](gpointer user) -> gboolean {
        auto* self = static_cast<TrayItem*>(user);
        self->fallback_timer_ = 0;
        if (auto icon = self->fallback()) (*icon)->set_visible(true);
        return G_SOURCE_REMOVE;
      },
      this);
}

void TrayItem::cancel_fallback_timer() { g_clear_handle_id(&fallback_timer_, g_source_remove); }

// The fallback icon and its menu are made when first needed: while a tray
// host holds the item, the bar runs all day without them.
Outcome<TrayXEmbedIcon*> TrayItem::fallback() {
  if (!xembed_) {
    auto made = TrayXEmbedIcon::create(
        needs_attention_ ? fallback_attention_image_ : fallback_image_, tooltip_,
        TrayXEmbedIcon::Callbacks{[this] { activate(); }, [this](std::string_view id) { menu_item(id); }});
    if (!made) return made.failure();
    xembed_ = std::move(*made);
  }
  return xembed_.get();
}

void TrayItem::set_tooltip(const std::string& text) {
  // D-Bus strings and GTK texts must be UTF-8 and end at a zero byte; broken
  // sequences become U+FFFD rather than a rejected message or a cut text.
  std::string valid = make_valid_c_text(text);
  if (sni_) sni_->set_tooltip(valid);
  if (xembed_) xembed_->set_tooltip(valid);
  tooltip_ = std::move(valid);
}

void TrayItem::set_needs_attention(bool needed) {
  if (needed == needs_attention_) return;
  needs_attention_ = needed;
  if (sni_) sni_->set_needs_attention(needed);
  if (xembed_) xembed_->set_image(needed ? fallback_attention_image_ : fallback_image_);
}

bool TrayItem::fallback_visible() const { return xembed_ && xembed_->visible(); }

// Handlers run from C callbacks: nothing may escape them, and a failing tray
// action is ignored anyway.
void TrayItem::activate() {
  try {
    if (callbacks_.on_activate) callbacks_.on_activate();
  } catch (...) {
  }
}

void TrayItem::menu_item(std::string_view id) {
  try {
    if (callbacks_.on_menu_item) callbacks_.on_menu_item(id);
  } catch (...) {
  }
}

}  // namespace nb
