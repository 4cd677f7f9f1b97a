// Builds the dbusmenu tree from tray_menu() and routes "clicked" events back by
// item id.
#include "host/window_tray/tray_dbusmenu.h"

#include <libdbusmenu-glib/menuitem.h>

#include <stdexcept>
#include <string>

#include "host/window_tray/tray_menu.h"

namespace nb {
namespace {

constexpr const char* kIdKey = "nb-tray-item-id";

}  // namespace

TrayDbusMenu::TrayDbusMenu(OnItem on_item) : on_item_(std::move(on_item)) {
  server_.reset(dbusmenu_server_new(kPath));
  root_.reset(dbusmenu_menuitem_new());
  if (!server_ || !root_) throw std::runtime_error("cannot create the tray menu");
  for (const TrayMenuItem& entry : tray_menu()) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (!item) throw std::runtime_error("cannot create a tray menu item");
    const std::string text(entry.text);
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, text.c_str());
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
    // tray_menu() is static data, so the id outlives the item.
    g_object_set_data(G_OBJECT(item), kIdKey, const_cast<char*>(entry.id.data()));
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                     G_CALLBACK(+[](DbusmenuMenuitem* item, guint, gpointer user) {
                       auto* self = static_cast<TrayDbusMenu*>(user);
                       auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey));
                       if (id && self->on_item_) self->on_item_(id);
                     }),
                     this);
    dbusmenu_menuitem_child_append(root_.get(), item);
    g_object_unref(item);  // the root holds it now
  }
  dbusmenu_server_set_root(server_.get(), root_.get());
}

TrayDbusMenu::~TrayDbusMenu() {
  // Items may outlive us inside libdbusmenu's own references; cut our handlers.
  GList* children = dbusmenu_menuitem_get_children(root_.get());
  for (GList* c = children; c; c = c->next) g_signal_handlers_disconnect_by_data(c->data, this);
}

}  // namespace nb
