// The tray menu exported as a com.canonical.dbusmenu menu (libdbusmenu-glib),
// which StatusNotifierItem hosts draw on a right click.
#pragma once

#include <libdbusmenu-glib/server.h>

#include <functional>
#include <string_view>

#include "host/base/glib_ptr.h"

namespace nb {

class TrayDbusMenu {
 public:
  using OnItem = std::function<void(std::string_view id)>;

  static constexpr const char* kPath = "/MenuBar";

  // Exports the items of tray_menu() at kPath; `on_item` receives the id of a
  // clicked item. Throws std::runtime_error when the menu cannot be built.
  explicit TrayDbusMenu(OnItem on_item);
  ~TrayDbusMenu();
  TrayDbusMenu(const TrayDbusMenu&) = delete;
  TrayDbusMenu& operator=(const TrayDbusMenu&) = delete;

 private:
  OnItem on_item_;
  GObjectPtr<DbusmenuServer> server_;
  GObjectPtr<DbusmenuMenuitem> root_;
};

}  // namespace nb
