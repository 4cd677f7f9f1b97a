#include "host/services/notifications/notifier_dbus.h"

#include <gio/gio.h>

#include <map>

#include "host/base/icon_png.h"
#include "host/base/utf8.h"

namespace nb {

// The notifications the server has given an id, kept until it closes them,
// and the subscription to its answers.
struct SentNotifications {
  struct Entry {
    std::string action_type;
    nlohmann::json extra;
  };
  static constexpr std::size_t kMaxKept = 64;

  DbusNotifier::ActionHandler handler;
  std::map<guint32, Entry> entries;
  GDBusConnection* bus = nullptr;  // owned while subscribed
  guint subscription = 0;

  ~SentNotifications() {
    if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (bus) g_object_unref(bus);
  }

  void keep(guint32 id, Entry entry) {
    if (entries.size() >= kMaxKept) entries.erase(entries.begin());
    entries[id] = std::move(entry);
  }

  void on_signal(const gchar* name, GVariant* parameters) {
    if (g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      auto it = entries.find(id);
      if (it == entries.end() || !handler) return;
      handler(NotificationAction{action ? action : "", it->second.action_type, it->second.extra});
    } else if (g_strcmp0(name, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0, reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      entries.erase(id);
    }
  }

  // Signals from the server's own name only: GDBus follows the name to its owner.
  void subscribe(GDBusConnection* connection, const std::shared_ptr<SentNotifications>& self) {
    if (subscription) return;
    bus = G_DBUS_CONNECTION(g_object_ref(connection));
    subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", nullptr,
        "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GVariant* parameters,
            gpointer data) {
          if (auto sent = static_cast<std::weak_ptr<SentNotifications>*>(data)->lock()) sent->on_signal(name, parameters);
        },
        new std::weak_ptr<SentNotifications>(self),
        +[](gpointer data) { delete static_cast<std::weak_ptr<SentNotifications>*>(data); });
  }
};

namespace {

struct PendingPost {
  NotificationRequest request;
  GVariant* icon_data;  // shared with the notifier, or null
  std::string desktop_entry;
  std::shared_ptr<std::atomic<int>> in_flight;
  std::weak_ptr<SentNotifications> sent;
  GDBusConnection* bus = nullptr;
};

void finish(PendingPost* post) {
  if (post->icon_data) g_variant_unref(post->icon_data);
  if (post->bus) g_object_unref(post->bus);
  --*post->in_flight;
  delete post;
}

// D-Bus strings must be UTF-8 and end at a zero byte; a stray byte becomes
// U+FFFD instead of failing the whole call or cutting the text.
GVariant* valid_text(const std::string& text) { return g_variant_new_string(make_valid_c_text(text).c_str()); }

// Titles and bodies come from the backend (station names, alarm labels).
// A server that renders body markup reads "<" and "&" as markup, and some
// such servers read the title the same way, so both are escaped for it.
GVariant* shown_text(const std::string& text, bool markup) {
  if (!markup) return valid_text(text);
  return g_variant_new_take_string(g_markup_escape_text(make_valid_c_text(text).c_str(), -1));
}

void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  auto* post = static_cast<PendingPost*>(data);
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    if (auto sent = post->sent.lock()) sent->keep(id, {post->request.action_type, post->request.extra});
    g_variant_unref(reply);
  }
  finish(post);
}

// Where the server shows buttons: a click on the body ("default") and the
// request's own actions.
GVariant* actions_value(const NotificationRequest& request, bool actions) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  if (actions) {
    g_variant_builder_add(&list, "s", "default");
    g_variant_builder_add(&list, "s", "");
    for (const auto& [id, label] : request.actions) {
      g_variant_builder_add(&list, "@s", valid_text(id));
      g_variant_builder_add(&list, "@s", valid_text(label));
    }
  }
  return g_variant_builder_end(&list);
}

void notify(PendingPost* post, bool markup, bool actions) {
  const NotificationRequest& request = post->request;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (request.icon.empty() && post->icon_data)
    g_variant_builder_add(&hints, "{sv}", "image-data", post->icon_data);
  if (request.sound) g_variant_builder_add(&hints, "{sv}", "sound-name", valid_text(*request.sound));
  // Names our desktop entry, so the desktop groups the notification under
  // the program and applies the user's settings for it.
  if (!post->desktop_entry.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", valid_text(post->desktop_entry));
  GVariant* parameters = g_variant_new(
      "(su@s@s@s@asa{sv}i)", request.app_name.c_str(), 0u, valid_text(request.icon),
      shown_text(request.summary, markup), shown_text(request.body, markup), actions_value(request, actions),
      &hints, -1);
  g_dbus_connection_call(post->bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, post);
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  auto* post = static_cast<PendingPost*>(data);
  bool markup = false, actions = false;
  if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
    GVariant* list = g_variant_get_child_value(reply, 0);
    gsize count = 0;
    const gchar** names = g_variant_get_strv(list, &count);
    for (gsize i = 0; i < count; ++i) {
      markup = markup || g_strcmp0(names[i], "body-markup") == 0;
      actions = actions || g_strcmp0(names[i], "actions") == 0;
    }
    g_free(names);
    g_variant_unref(list);
    g_variant_unref(reply);
  } else {
    markup = true;  // unknown: escaped text is still readable, markup is not safe
  }
  notify(post, markup, actions);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* post = static_cast<PendingPost*>(data);
  post->bus = g_bus_get_finish(result, nullptr);
  if (!post->bus) {
    finish(post);  // no session bus: nothing is shown, nothing breaks
    return;
  }
  if (auto sent = post->sent.lock()) sent->subscribe(post->bus, sent);
  // Asked for each notification: the server may have been replaced since.
  g_dbus_connection_call(post->bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities, post);
}

}  // namespace

DbusNotifier::DbusNotifier(std::vector<IconArt> art, std::string desktop_entry)
    : art_(std::move(art)), desktop_entry_(std::move(desktop_entry)), sent_(std::make_shared<SentNotifications>()) {}

void DbusNotifier::set_action_handler(ActionHandler handler) { sent_->handler = std::move(handler); }

GVariant* DbusNotifier::icon_data() {
  if (decoded_) return icon_data_;
  decoded_ = true;
  auto image = decode_art_at_least(art_, kImageSize);
  if (!image || image->width <= 0 || image->height <= 0) return nullptr;
  GVariant* pixels = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image->rgba.data(), image->rgba.size(), 1);
  icon_data_ = g_variant_ref_sink(g_variant_new("(iiibii@ay)", image->width, image->height,
                                                image->width * 4, TRUE, 8, 4, pixels));
  return icon_data_;
}

DbusNotifier::~DbusNotifier() {
  if (icon_data_) g_variant_unref(icon_data_);
}

void DbusNotifier::post(const NotificationRequest& request) {
  ++*in_flight_;
  GVariant* image = request.icon.empty() ? icon_data() : nullptr;
  auto* post = new PendingPost{request, image ? g_variant_ref(image) : nullptr, desktop_entry_, in_flight_, sent_};
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, post);
}

}  // namespace nb
