"""The far side of the tray boundary for tests: a fake
org.kde.StatusNotifierWatcher (the desktop's tray host) that can come and go,
and helpers to wait on the GLib main loop."""
import time
from pathlib import Path

from gi.repository import Gio, GLib

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
ITEM_IFACE = "org.kde.StatusNotifierItem"

WATCHER_XML = (Path(__file__).resolve().parents[3] / "tests" / "support" / "dbus"
               / "org.kde.StatusNotifierWatcher.xml").read_text()


def pump(predicate, timeout=5.0, interval=0.005):
    """Runs the main loop until predicate() holds; returns its last value."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        context.iteration(False)
        time.sleep(interval)


class FakeWatcher:
    """The tray host's watcher: records each item that registers."""

    def __init__(self, bus, host_registered=True):
        self.bus = bus
        self.host_registered = host_registered
        self.registered = []
        self.owner_id = 0
        self.object_id = 0
        self.owned = False

    def start(self):
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.object_id = self.bus.register_object("/StatusNotifierWatcher", info, self._call, self._get, None)
        self.owner_id = Gio.bus_own_name_on_connection(
            self.bus, WATCHER_NAME, Gio.BusNameOwnerFlags.NONE,
            lambda *a: setattr(self, "owned", True), lambda *a: setattr(self, "owned", False))
        assert pump(lambda: self.owned), "watcher name not acquired"

    def stop(self):
        Gio.bus_unown_name(self.owner_id)
        self.bus.unregister_object(self.object_id)
        self.owned = False
        pump(lambda: not name_has_owner(self.bus, WATCHER_NAME))

    def _call(self, conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            self.registered.append(params.unpack()[0])
        invocation.return_value(None)

    def _get(self, conn, sender, path, iface, prop):
        return {
            "RegisteredStatusNotifierItems": GLib.Variant("as", self.registered),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", self.host_registered),
            "ProtocolVersion": GLib.Variant("i", 0),
        }[prop]


def name_has_owner(bus, name):
    reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "NameHasOwner", GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


class TrayItemClient:
    """Calls a tray item the way a tray host does: the item's methods and
    properties, and its com.canonical.dbusmenu menu."""

    def __init__(self, bus, bus_name):
        self.bus = bus
        self.bus_name = bus_name

    def _call(self, path, interface, method, args, signature):
        return self.bus.call_sync(self.bus_name, path, interface, method, GLib.Variant(signature, args), None,
                                  Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def call(self, method, args, signature):
        return self._call(ITEM_PATH, ITEM_IFACE, method, args, signature)

    def property(self, name):
        return self._call(ITEM_PATH, "org.freedesktop.DBus.Properties", "Get", (ITEM_IFACE, name), "(ss)")[0]

    def menu_call(self, method, args, signature):
        return self._call(self.property("Menu"), "com.canonical.dbusmenu", method, args, signature)

    def menu_items(self):
        """(id, properties) of the menu's top-level items, in order."""
        _, (_, _, children) = self.menu_call("GetLayout", (0, -1, []), "(iias)")
        return [(child[0], child[1]) for child in children]

    def menu_click(self, label):
        ids = {props.get("label"): item_id for item_id, props in self.menu_items()}
        self.menu_call("Event", (ids[label], "clicked", GLib.Variant("i", 0), 0), "(isvu)")
