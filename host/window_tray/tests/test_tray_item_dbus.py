#!/usr/bin/python3
"""The tray item on a real session bus, seen from the tray host's side.

A fake org.kde.StatusNotifierWatcher stands in for the desktop's tray host;
the tray item runs inside tray_probe, which reports clicks and menu choices
on stdout. Run inside tests/support/desktop-session.sh.

    test_tray_item_dbus.py PATH_TO_TRAY_PROBE
"""
import os
import queue
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

from gi.repository import Gio, GLib

from tray_fakes import ITEM_IFACE, ITEM_PATH, FakeWatcher, TrayItemClient, pump

PROBE = None


def c_escape(data):
    """Octal escapes for the probe's g_strcompress(): any bytes on one line."""
    return "".join(chr(b) if 0x20 <= b < 0x7f and b != 0x5c else "\\%03o" % b for b in data)


class Probe:
    """tray_probe as a child process with its stdout lines in a queue."""

    def __init__(self, data_home=None):
        # Installed desktop entries come only from `data_home`, if given.
        self.data = tempfile.TemporaryDirectory()
        env = dict(os.environ, XDG_DATA_HOME=str(data_home or self.data.name), XDG_DATA_DIRS=self.data.name)
        self.proc = subprocess.Popen([PROBE], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
                                     env=env)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect("ready")
        self.bus_name = "org.kde.StatusNotifierItem-%d-1" % self.proc.pid

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))

    def next_line(self, timeout=5.0):
        got = []

        def ready():
            try:
                got.append(self.lines.get_nowait())
                return True
            except queue.Empty:
                return False

        return got[0] if pump(ready, timeout) else None

    def expect(self, line, timeout=5.0):
        got = self.next_line(timeout)
        if got != line:
            raise AssertionError("expected %r from the probe, got %r" % (line, got))

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def fallback(self):
        self.send("fallback?")
        return self.next_line()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.data.cleanup()


class TrayItemTest(unittest.TestCase):
    def setUp(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.watcher = FakeWatcher(self.bus)
        self.probe = None

    def tearDown(self):
        if self.probe:
            self.probe.close()
        if self.watcher.owned:
            self.watcher.stop()

    def start_registered(self, data_home=None):
        self.watcher.start()
        self.probe = Probe(data_home)
        self.assertTrue(pump(lambda: self.probe.bus_name in self.watcher.registered),
                        "item did not register: %r" % self.watcher.registered)
        self.item = TrayItemClient(self.bus, self.probe.bus_name)

    def test_registers_and_publishes_the_item(self):
        self.start_registered()
        self.assertTrue(pump(lambda: self.probe.fallback() == "fallback off"))
        expected = {
            "Category": "ApplicationStatus",
            "Id": "com.nebulark.companion",
            "Title": "Nebulark Companion",
            "Status": "Active",
            "IconName": "",
            "ToolTip": ("", [], "Nebulark Companion", ""),
            "ItemIsMenu": False,
            "Menu": "/MenuBar",
        }
        for name, value in expected.items():
            with self.subTest(property=name):
                self.assertEqual(self.item.property(name), value)

        pixmaps = self.item.property("IconPixmap")
        self.assertEqual([(w, h) for w, h, _ in pixmaps], [(32, 32), (48, 48), (64, 64), (128, 128)])
        # Each size is the art drawn for it (the probe's are one colour each),
        # not another size scaled: ARGB in network order, alpha first.
        art_colours = {32: [0xff, 0xff, 0, 0], 48: [0xff, 0, 0xff, 0], 64: [0xff, 0, 0, 0xff], 128: [0xff, 0xff, 0xff, 0]}
        for w, h, data in pixmaps:
            self.assertEqual(len(data), w * h * 4)
            self.assertEqual(set(bytes(data[4:])[i:i + 4] for i in range(0, len(data) - 4, 4)),
                             {bytes(art_colours[w])}, f"{w} px")
        # The probe's 32 px art marks its first pixel as RGBA 11 22 33 44.
        self.assertEqual(bytes(pixmaps[0][2][:8]), bytes([0x44, 0x11, 0x22, 0x33, 0xff, 0xff, 0x00, 0x00]))

        labels = [(props.get("label"), props.get("enabled", True)) for _, props in self.item.menu_items()]
        self.assertEqual(labels, [("Show Nebulark", True), ("Quit", True)])

    def test_names_the_theme_icon_of_an_installed_desktop_entry(self):
        with tempfile.TemporaryDirectory() as data_home:
            entry = Path(data_home) / "applications" / "com.nebulark.companion.desktop"
            entry.parent.mkdir()
            entry.write_text("[Desktop Entry]\nType=Application\nName=Nebulark Companion\n"
                             "Exec=nebulark-companion\nIcon=com.nebulark.companion\n")
            self.start_registered(data_home)
            self.assertEqual(self.item.property("IconName"), "com.nebulark.companion")
            # The pixmaps stay for tray hosts whose theme lacks the icon.
            self.assertEqual(len(self.item.property("IconPixmap")), 4)

    def test_tooltip_is_replaced_and_announced(self):
        self.start_registered()
        announced = []
        sub = self.bus.signal_subscribe(self.probe.bus_name, ITEM_IFACE, "NewToolTip", ITEM_PATH, None,
                                        Gio.DBusSignalFlags.NONE, lambda *a: announced.append(a[3]), None)
        # The match rule goes out unanswered; a round trip makes sure the bus has it.
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None,
                           None, Gio.DBusCallFlags.NONE, -1, None)
        try:
            cases = [  # name, bytes sent, tooltip expected
                ("status line", "Docked at Vesta · 12,450 gold".encode(), "Docked at Vesta · 12,450 gold"),
                ("long multi-line", b"Flying to Ceres\nArrives in 2h 14m\n" + b"x" * 400,
                 "Flying to Ceres\nArrives in 2h 14m\n" + "x" * 400),
                ("empty", b"", ""),
                ("broken UTF-8", b"gold \xff", "gold \ufffd"),
            ]
            for name, data, text in cases:
                with self.subTest(case=name):
                    before = len(announced)
                    self.probe.send("tooltip " + c_escape(data))
                    self.probe.expect("tooltip set")
                    self.assertTrue(pump(lambda: len(announced) > before), "no NewToolTip")
                    self.assertEqual(self.item.property("ToolTip"), ("", [], text, ""))
        finally:
            self.bus.signal_unsubscribe(sub)

    def test_clicks_and_menu_choices(self):
        self.start_registered()
        self.item.call("Activate", (10, 10), "(ii)")
        self.probe.expect("activate")

        # The host asking for our own menu, a middle click and scrolling do not
        # toggle; a bad orientation is named in the error.
        self.item.call("ContextMenu", (10, 10), "(ii)")
        self.item.call("SecondaryActivate", (10, 10), "(ii)")
        self.item.call("Scroll", (1, "vertical"), "(is)")
        with self.assertRaisesRegex(GLib.Error, "InvalidArgs.*\"diagonal\""):
            self.item.call("Scroll", (1, "diagonal"), "(is)")
        with self.assertRaisesRegex(GLib.Error, "InvalidArgs"):
            self.item.call("Activate", ("left", 1), "(si)")
        self.item.call("Activate", (10, 10), "(ii)")
        self.probe.expect("activate")  # nothing else was reported in between

        self.item.menu_click("Show Nebulark")
        self.probe.expect("menu show")
        self.item.menu_click("Quit")
        self.probe.expect("menu quit")
        self.assertEqual(self.probe.proc.wait(timeout=5), 0)

    def test_without_a_watcher_the_item_waits_behind_the_fallback(self):
        self.probe = Probe()
        self.item = TrayItemClient(self.bus, self.probe.bus_name)
        self.assertTrue(pump(lambda: self.probe.fallback() == "fallback on"))
        # The item is exported all the same, for a watcher that comes later.
        self.assertEqual(self.item.property("ToolTip")[2], "Nebulark Companion")

        for round_ in range(2):  # a tray host that starts, stops and starts again
            with self.subTest(round=round_):
                self.watcher.registered.clear()
                self.watcher.start()
                self.assertTrue(pump(lambda: self.probe.bus_name in self.watcher.registered), "not registered")
                self.assertTrue(pump(lambda: self.probe.fallback() == "fallback off"))
                self.watcher.stop()
                self.assertTrue(pump(lambda: self.probe.fallback() == "fallback on"))
        self.assertIsNone(self.probe.proc.poll(), "the probe died without a tray host")

    def test_a_tray_host_that_comes_up_just_after_the_program_leaves_no_fallback(self):
        self.probe = Probe()
        self.watcher.start()
        self.assertTrue(pump(lambda: self.probe.bus_name in self.watcher.registered), "not registered")
        # Past the fallback's wait: the icon it was waiting to show is not wanted.
        self.assertFalse(pump(lambda: self.probe.fallback() == "fallback on", timeout=4.0))


if __name__ == "__main__":
    PROBE = sys.argv.pop(1)
    unittest.main(verbosity=2)
