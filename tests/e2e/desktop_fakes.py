"""The far side of the desktop boundaries, for end-to-end tests: a tray host
(org.kde.StatusNotifierWatcher) and a notification server
(org.freedesktop.Notifications) on the test's private session bus.

Both run on their own GLib main context in a background thread, so the test
can block on AT-SPI calls meanwhile."""

import threading
from pathlib import Path

from gi.repository import Gio, GLib

DBUS_XML = Path(__file__).resolve().parents[1] / "support" / "dbus"
WATCHER_XML = (DBUS_XML / "org.kde.StatusNotifierWatcher.xml").read_text()
NOTIFICATIONS_XML = (DBUS_XML / "org.freedesktop.Notifications.xml").read_text()


class DesktopFakes:
    """Owns the watcher and notification names; records what arrives."""

    def __init__(self):
        self.items = []  # (bus name, object path) of registered tray items
        self.notifications = []  # dicts: app_name, summary, body
        self._lock = threading.Lock()
        self._ready = threading.Event()
        self._context = GLib.MainContext()
        self._loop = GLib.MainLoop(self._context)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        if not self._ready.wait(10):
            raise RuntimeError("desktop fakes did not start")

    # ---- lifetime -----------------------------------------------------

    def _run(self):
        self._context.push_thread_default()
        # A connection of our own, so stopping releases the names for the next test.
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self._export(WATCHER_XML, "/StatusNotifierWatcher", self._watcher_call, self._watcher_property)
        self._export(NOTIFICATIONS_XML, "/org/freedesktop/Notifications", self._notifications_call, None)
        pending = {"n": 2}

        def acquired(*_):
            pending["n"] -= 1
            if pending["n"] == 0:
                self._ready.set()

        Gio.bus_own_name_on_connection(self.bus, "org.kde.StatusNotifierWatcher",
                                       Gio.BusNameOwnerFlags.NONE, acquired, None)
        Gio.bus_own_name_on_connection(self.bus, "org.freedesktop.Notifications",
                                       Gio.BusNameOwnerFlags.NONE, acquired, None)
        self._loop.run()

    def stop(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(5)
        self.bus.close_sync(None)

    def _export(self, xml, path, on_call, on_property):
        info = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]
        self.bus.register_object(path, info, on_call, on_property, None)

    # ---- tray host ----------------------------------------------------

    def _watcher_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            item_path = "/StatusNotifierItem"
            if service.startswith("/"):
                service, item_path = sender, service
            with self._lock:
                self.items.append((service, item_path))
            conn.emit_signal(None, path, iface, "StatusNotifierItemRegistered",
                             GLib.Variant("(s)", (service + item_path,)))
        invocation.return_value(None)

    def _watcher_property(self, conn, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            with self._lock:
                return GLib.Variant("as", [s + p for s, p in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def tray_item(self):
        with self._lock:
            return self.items[-1] if self.items else None

    def _item_call(self, interface, method, args, reply_type=None):
        service, path = self.tray_item()
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        return bus.call_sync(service, path, interface, method, args, reply_type,
                             Gio.DBusCallFlags.NONE, 5000, None)

    def tray_property(self, name):
        """One property of the registered item (org.kde.StatusNotifierItem)."""
        return self._item_call("org.freedesktop.DBus.Properties", "Get",
                               GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)),
                               GLib.VariantType.new("(v)")).unpack()[0]

    def tray_tooltip(self):
        """The item's ToolTip text (its title field)."""
        icon_name, pixmaps, title, text = self.tray_property("ToolTip")
        return title

    def tray_activate(self):
        self._item_call("org.kde.StatusNotifierItem", "Activate", GLib.Variant("(ii)", (0, 0)))

    def tray_menu_click(self, label):
        """Clicks the tray menu item whose label is `label` over com.canonical.dbusmenu."""
        menu_path = self.tray_property("Menu")
        service, _ = self.tray_item()
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        layout = bus.call_sync(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                               GLib.Variant("(iias)", (0, -1, [])), None,
                               Gio.DBusCallFlags.NONE, 5000, None).unpack()
        root = layout[1]
        for child in root[2]:
            item_id, props, _ = child
            if props.get("label", "").replace("_", "") == label:
                bus.call_sync(service, menu_path, "com.canonical.dbusmenu", "Event",
                              GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("s", ""), 0)),
                              None, Gio.DBusCallFlags.NONE, 5000, None)
                return
        raise AssertionError(f"no tray menu item {label!r}")

    # ---- notification server ------------------------------------------

    def _notifications_call(self, conn, sender, path, iface, method, params, invocation):
        if method == "Notify":
            app_name, _replaces, _icon, summary, body, actions, _hints, _timeout = params.unpack()
            with self._lock:
                self.notifications.append({"app_name": app_name, "summary": summary, "body": body,
                                           "actions": dict(zip(actions[::2], actions[1::2])), "sender": sender})
                number = len(self.notifications)
            invocation.return_value(GLib.Variant("(u)", (number,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "nebulark-tests", "1", "1.2")))
        else:
            invocation.return_value(None)

    def invoke_action(self, notification, action):
        """The player answers notification `notification` (its entry in
        `notifications`) with `action`, as the server reports it."""
        with self._lock:
            number = self.notifications.index(notification) + 1
        done = threading.Event()

        def emit():
            self.bus.emit_signal(notification["sender"], "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", "ActionInvoked", GLib.Variant("(us)", (number, action)))
            done.set()

        self._context.invoke_full(GLib.PRIORITY_DEFAULT, emit)
        done.wait(5)

    def notifications_titled(self, summary):
        with self._lock:
            return [n for n in self.notifications if n["summary"] == summary]
