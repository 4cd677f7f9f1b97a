#!/usr/bin/python3
"""The bar on a desktop's own window manager: every way of hiding and showing
it brings it back exactly where the player left it, and the saved position is
the player's, never a window manager's placement after a map. Where no tray
host is there, a hide minimises the bar and it stays in the task list.

    test_bar_place.py PROGRAM IDENTIFIER DESKTOP

DESKTOP says what the session gives: "xfce" (xfwm4 with xfce4-panel's tray),
"gnome" (GNOME Shell, XWayland, no tray), "openbox" (no tray),
"openbox-tray" (a fake tray host on the session bus) or "openbox-no-host" (a
fake watcher with no tray host registered yet, which shows no icon). X11 windows only: the
bar's window is found and measured with xdotool, xwininfo and xprop.
"""
import json
import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

from gi.repository import Gio, GLib

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "host" / "window_tray" / "tests"))
from local_game import wait_until  # noqa: E402
from tray_fakes import FakeWatcher, pump  # noqa: E402

PROGRAM, IDENTIFIER, DESKTOP = sys.argv[1:4]
TITLE = "Nebulark Companion"
PLACE = (880, 260)  # where the player leaves the bar
WITH_TRAY = DESKTOP in ("xfce", "openbox-tray")


def run(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True).stdout


def bar_window():
    # GTK's client leader carries the same name; the bar has a window type.
    for wid in run("xdotool", "search", "--name", f"^{TITLE}$").split():
        if "_NET_WM_WINDOW_TYPE_NORMAL" in run("xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"):
            return wid
    return None


def position(wid):
    info = dict(line.strip().split(":", 1) for line in run("xwininfo", "-id", wid).splitlines() if ":" in line)
    return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])


def viewable(wid):
    return "IsViewable" in run("xwininfo", "-id", wid)


def shown(wid):
    # GNOME Shell keeps a minimised X11 window mapped: viewable is not enough.
    return viewable(wid) and not minimised(wid)


def minimised(wid):
    return "Iconic" in run("xprop", "-id", wid, "WM_STATE")


def listed(wid):
    """In the window manager's list of client windows (task list, switcher, dash)."""
    ids = run("xprop", "-root", "_NET_CLIENT_LIST").split("#", 1)[-1]
    return int(wid) in [int(x.strip(), 16) for x in ids.split(",") if x.strip()]


class BarPlace(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        cls.watcher = None
        if DESKTOP in ("openbox-tray", "openbox-no-host"):
            cls.watcher = FakeWatcher(cls.bus, host_registered=DESKTOP == "openbox-tray")
            cls.watcher.start()
        cls.state_file = Path(os.environ["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"
        cls.program = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        cls.item = f"org.kde.StatusNotifierItem-{cls.program.pid}-1"
        cls.wid = pump(lambda: bar_window() if cls.program.poll() is None else "gone", 30, 0.2)
        if cls.wid in (None, "gone"):
            cls.program.kill()
            raise AssertionError(f"the bar did not show: {cls.program.communicate()[1]!r}")
        pump(lambda: shown(cls.wid), 20, 0.2)

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            cls.program.kill()
        err = cls.program.communicate()[1].decode(errors="replace")
        if cls.program.returncode != 0 and err:
            print(f"--- the program's standard error (exit {cls.program.returncode})\n{err[-4000:]}", file=sys.stderr)

    # --- what the player does, each answered on the bus while waiting

    def call(self, path, interface, method, args, signature):
        """Calls the tray item as a tray host does, keeping our own main loop
        turning (the program may ask our fake watcher meanwhile)."""
        done = []
        self.bus.call(self.item, path, interface, method, GLib.Variant(signature, args), None,
                      Gio.DBusCallFlags.NONE, 5000, None, lambda bus, res: done.append(bus.call_finish(res)))
        self.assertTrue(pump(lambda: done, 10), f"{method} got no answer")
        return done[0].unpack()

    def tray_click(self):
        self.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", (0, 0), "(ii)")

    def menu_show(self):
        menu = self.call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         ("org.kde.StatusNotifierItem", "Menu"), "(ss)")[0]
        _, (_, _, children) = self.call(menu, "com.canonical.dbusmenu", "GetLayout", (0, -1, []), "(iias)")
        ids = {props.get("label"): item for item, props, _ in children}
        self.call(menu, "com.canonical.dbusmenu", "Event",
                  (ids["Show Nebulark"], "clicked", GLib.Variant("i", 0), 0), "(isvu)")

    def close_request(self):
        run("wmctrl", "-i", "-c", self.wid)

    def second_launch(self):
        second = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pump(lambda: second.poll() is not None, 20)
        self.assertEqual(second.poll(), 0, "the second launch did not hand over")

    def minimise(self):
        run("xdotool", "windowminimize", self.wid)

    def restore(self):
        # What the task list, the dash or the task switcher does.
        run("wmctrl", "-i", "-a", self.wid)

    # --- checks

    def wait_settled(self, timeout=10.0):
        """The bar's position once it has stood still for a second."""
        last, since = position(self.wid), time.monotonic()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pump(lambda: False, 0.2)
            now = position(self.wid)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= 1.0:
                break
        return last

    def check_hidden(self, how):
        if WITH_TRAY or how == "minimise":
            self.assertTrue(pump(lambda: not shown(self.wid), 10, 0.2), f"{how}: the bar did not go")
        if how == "minimise" or not WITH_TRAY:
            self.assertTrue(pump(lambda: minimised(self.wid), 10, 0.2), f"{how}: the bar is not minimised")
            self.assertTrue(listed(self.wid), f"{how}: the minimised bar left the task list")
        else:
            self.assertFalse(minimised(self.wid), f"{how}: hidden with a tray host, yet minimised")

    def test_every_hide_and_show_brings_the_bar_back_where_it_was(self):
        run("xdotool", "windowmove", self.wid, str(PLACE[0]), str(PLACE[1]))
        self.assertTrue(pump(lambda: position(self.wid) == PLACE, 10, 0.2),
                        f"the bar did not move to {PLACE}: {position(self.wid)}")
        pump(lambda: False, 1.0)  # the move reaches the program

        hide = {"close request": self.close_request, "tray click": self.tray_click, "minimise": self.minimise}
        show = {"tray click": self.tray_click, "menu": self.menu_show, "second launch": self.second_launch,
                "restore": self.restore}
        if WITH_TRAY:
            rows = [("close request", "tray click"), ("tray click", "menu"), ("tray click", "second launch"),
                    ("close request", "second launch"), ("minimise", "restore")]
        elif DESKTOP == "gnome":
            # A pager's activation does not restore a minimised X11 window in
            # GNOME Shell (its own dash does), so no "restore" rows here.
            rows = [("close request", "second launch"), ("close request", "second launch")]
        else:
            rows = [("close request", "second launch"), ("close request", "restore"),
                    ("close request", "second launch"), ("minimise", "restore")]
        for hide_how, show_how in rows:
            with self.subTest(hide=hide_how, show=show_how):
                hide[hide_how]()
                self.check_hidden(hide_how)
                show[show_how]()
                self.assertTrue(pump(lambda: shown(self.wid), 10, 0.2), f"{show_how} did not show the bar")
                self.assertEqual(self.wait_settled(), PLACE, f"hidden by {hide_how}, shown by {show_how}")

        # What the program saves is the player's place, not a placement.
        self.program.send_signal(signal.SIGTERM)
        self.assertEqual(self.program.wait(20), 0)
        record = json.loads(self.state_file.read_text())["main"]
        self.assertEqual((record["x"], record["y"]), PLACE, record)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
