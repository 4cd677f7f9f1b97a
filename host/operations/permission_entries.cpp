// The permitted operations, by group. Every entry applies to the window "main"
// and to our own page only. Only some of them are operations this program has
// (operations.json); a call to any other name is refused whatever this says.
#include "host/operations/permission_entries.h"

namespace nb {
namespace {

// A group in the short form the table below is written in. The pointers refer to string literals,
// which last as long as the program, so nothing has to own or free them; a name built at run time
// would need an owner. permitted_groups() turns each one into a PermissionGroup.
struct GroupNames {
  const char* group;
  std::vector<const char*> operations;
};

// The one table behind permitted_groups(). A name here only permits a call: the operation must
// also be listed in operations.json under exactly the same spelling and be given a handler, or the
// call finds nothing to run.
const std::vector<GroupNames>& permitted_names() {
  // Built at the first call and kept until the program ends, so the returned reference stays good.
  // Being local to the function, it is also ready for a caller that runs while other files'
  // globals are still being set up, and the language makes a first call from two threads at once
  // build it only once.
  static const std::vector<GroupNames> names = {
      {"main window, changes",
       {"hide_window", "show_window", "minimize_window", "unminimize_window", "focus_window",
        "set_always_on_top", "set_window_size", "start_window_drag", "toggle_window_maximize"}},
      {"main window, queries",
       {"window_list", "window_scale_factor", "window_inner_position", "window_outer_position",
        "window_inner_size", "window_outer_size", "window_is_fullscreen", "window_is_minimized",
        "window_is_maximized", "window_is_focused", "window_is_decorated", "window_is_resizable",
        "window_is_maximizable", "window_is_minimizable", "window_is_closable",
        "window_is_visible", "window_is_enabled", "window_is_always_on_top", "window_title",
        "window_theme", "window_current_monitor", "window_primary_monitor",
        "window_available_monitors", "window_monitor_from_point", "window_cursor_position",
        "window_activity_name", "window_scene_identifier"}},
      {"web views",
       {"webview_list", "webview_position", "webview_size", "webview_toggle_devtools"}},
      {"application",
       {"app_version", "app_name", "app_shell_version", "app_identifier", "app_bundle_type",
        "app_register_listener", "app_remove_listener", "app_supports_multiple_windows"}},
      {"events", {"event_listen", "event_unlisten", "event_emit", "event_emit_to"}},
      {"images", {"image_new", "image_from_bytes", "image_from_path", "image_rgba", "image_size"}},
      {"menus",
       {"menu_new", "menu_create_default", "menu_append", "menu_prepend", "menu_insert",
        "menu_remove", "menu_remove_at", "menu_items", "menu_get", "menu_popup", "menu_text",
        "menu_set_text", "menu_is_enabled", "menu_set_enabled", "menu_is_checked",
        "menu_set_checked", "menu_set_accelerator", "menu_set_icon", "menu_set_as_app_menu",
        "menu_set_as_window_menu", "menu_set_as_help_menu", "menu_set_as_windows_menu"}},
      {"paths",
       {"path_resolve_directory", "path_resolve", "path_normalize", "path_join", "path_dirname",
        "path_extname", "path_basename", "path_is_absolute"}},
      {"resources", {"resource_close"}},
      {"tray",
       {"tray_new", "tray_get_by_id", "tray_remove_by_id", "tray_set_icon", "tray_set_menu",
        "tray_set_tooltip", "tray_set_title", "tray_set_visible", "tray_set_temp_dir_path",
        "tray_set_icon_as_template", "tray_set_icon_with_as_template",
        "tray_set_show_menu_on_left_click"}},
      {"notifications",
       {"is_notification_permission_granted", "request_notification_permission",
        "show_notification", "notification_batch", "notification_cancel",
        "notification_cancel_all", "notification_get_pending", "notification_get_active",
        "notification_remove_active", "notification_remove_all_active",
        "notification_register_action_types", "notification_register_listener",
        "notification_remove_listener", "notification_create_channel",
        "notification_delete_channel", "notification_list_channels"}},
      {"link opener", {"open_url", "reveal_item_in_dir"}},
      {"alarm attention", {"set_alarm_ringing"}},
      {"process", {"restart_app", "exit_app"}},
      {"updates",
       {"check_for_update", "download_update", "install_update", "download_and_install_update"}},
      {"launch at login", {"autostart_enable", "autostart_disable", "autostart_is_enabled"}},
      {"HTTP",
       {"http_fetch_start", "http_fetch_send", "http_fetch_read_body", "http_fetch_cancel",
        "http_fetch_cancel_body"}},
  };
  return names;
}

}  // namespace

// Copies the table into new groups at each call, in the table's order, with one entry per name:
// "web views" becomes a group of four entries, "resources" a group of one. The result belongs to
// the caller, who can change it without touching the table or a later call's result.
std::vector<PermissionGroup> permitted_groups() {
  std::vector<PermissionGroup> groups;
  for (const auto& g : permitted_names()) {
    PermissionGroup group{g.group, {}};
    // Only the operation's name is given, so whatever else an entry holds comes from
    // PermissionEntry's own defaults. Changing those defaults changes every permission made here.
    for (const char* op : g.operations) group.entries.push_back(PermissionEntry{op});
    // Moving hands over the filled entry list instead of copying it. The emptied group is not used
    // again, as each round makes its own.
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace nb
