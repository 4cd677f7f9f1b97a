// org.kde.StatusNotifierItem over GDBus. The watcher may come and go at any
// time (a panel restart, a session without one): the item stays exported and
// registers again each time a watcher appears.
#include "host/window_tray/tray_sni_dbus.h"

#include <unistd.h>

#include <stdexcept>

namespace nb {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);  // lives for the process
  return node->interfaces[0];
}

GVariant* pixmaps_value(const std::vector<TrayPixmap>& pixmaps) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const TrayPixmap& p : pixmaps) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

TraySni::TraySni(GDBusConnection* bus, Properties properties, Callbacks callbacks)
    : bus_(bus),
      properties_(std::move(properties)),
      callbacks_(std::move(callbacks)),
      bus_name_("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"),
      cancellable_(g_cancellable_new()) {
  static const GDBusInterfaceVTable vtable = {&TraySni::on_method_call, &TraySni::on_get_property, nullptr, {}};
  GError* error = nullptr;
  object_id_ = g_dbus_connection_register_object(bus_, kItemPath, interface_info(), &vtable, this, nullptr, &error);
  if (object_id_ == 0) {
    std::string message = std::string("cannot export the tray icon: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    throw std::runtime_error(message);
  }

  // Register only once the name is ours: watchers check that the name they
  // are given is on the bus.
  own_id_ = g_bus_own_name_on_connection(
      bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      +[](GDBusConnection*, const char*, gpointer user) {
        auto* self = static_cast<TraySni*>(user);
        self->name_settled_ = true;
        self->register_with_watcher();
      },
      +[](GDBusConnection*, const char*, gpointer user) {
        // Taken by someone else (or never granted): register by our unique name.
        auto* self = static_cast<TraySni*>(user);
        const char* unique = g_dbus_connection_get_unique_name(self->bus_);
        self->bus_name_ = unique ? unique : "";
        self->name_settled_ = true;
        self->register_with_watcher();
      },
      this, nullptr);

  watch_id_ = g_bus_watch_name_on_connection(
      bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const char*, const char*, gpointer user) {
        auto* self = static_cast<TraySni*>(user);
        self->watcher_present_ = true;
        self->register_with_watcher();
      },
      +[](GDBusConnection*, const char*, gpointer user) {
        auto* self = static_cast<TraySni*>(user);
        self->watcher_present_ = false;
        self->set_registered(false);
      },
      this, nullptr);
}

TraySni::~TraySni() {
  g_cancellable_cancel(cancellable_.get());
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  if (own_id_) g_bus_unown_name(own_id_);
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
}

void TraySni::register_with_watcher() {
  if (!name_settled_ || !watcher_present_ || bus_name_.empty()) return;
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply) g_variant_unref(reply);
        if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(error);  // the item is gone; do not touch it
          return;
        }
        auto* self = static_cast<TraySni*>(user);
        // A refusal leaves the item exported; the fallback icon stands in.
        self->set_registered(error == nullptr && self->watcher_present_);
        g_clear_error(&error);
      },
      this);
}

void TraySni::set_registered(bool registered) {
  if (registered_ == registered) return;
  registered_ = registered;
  if (callbacks_.on_registered) callbacks_.on_registered(registered);
}

void TraySni::set_tooltip(const std::string& text) {
  properties_.tooltip = text;
  g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, "NewToolTip", nullptr, nullptr);
}

GVariant* TraySni::tooltip_value() const {
  // The whole text is the tooltip's title; hosts draw the (empty) description
  // below it, so a multi-line text shows exactly as given.
  return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), properties_.tooltip.c_str(), "");
}

GVariant* TraySni::property(const std::string& name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(properties_.id.c_str());
  if (name == "Title") return g_variant_new_string(properties_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return pixmaps_value(properties_.pixmaps);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName")
    return g_variant_new_string("");
  if (name == "ToolTip") return tooltip_value();
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(properties_.menu_path.c_str());
  return nullptr;
}

GVariant* TraySni::on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                                   GError** error, gpointer self) {
  GVariant* value = static_cast<TraySni*>(self)->property(property);
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property \"%s\"", property);
  return value;
}

void TraySni::on_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user) {
  // GDBus has already checked each call's signature against the interface.
  auto* self = static_cast<TraySni*>(user);
  const std::string name = method;
  if (name == "Activate") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->callbacks_.on_activate) self->callbacks_.on_activate();
  } else if (name == "ContextMenu") {
    gint32 x = 0, y = 0;
    g_variant_get(parameters, "(ii)", &x, &y);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->callbacks_.on_context_menu) self->callbacks_.on_context_menu(x, y);
  } else if (name == "SecondaryActivate") {
    g_dbus_method_invocation_return_value(invocation, nullptr);  // a middle click does nothing
  } else if (name == "Scroll") {
    gint32 delta = 0;
    const char* orientation = nullptr;
    g_variant_get(parameters, "(i&s)", &delta, &orientation);
    if (g_ascii_strcasecmp(orientation, "vertical") != 0 && g_ascii_strcasecmp(orientation, "horizontal") != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "unknown scroll orientation \"%s\"", orientation);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);  // scrolling does nothing
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method \"%s\"", method);
  }
}

}  // namespace nb
