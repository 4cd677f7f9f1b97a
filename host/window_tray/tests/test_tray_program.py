#!/usr/bin/python3
"""The real program's tray icon under a private X display and session bus.

A fake StatusNotifierWatcher stands in for the desktop's tray host; the bar's
map state is read with xdotool and xwininfo. Run inside
tests/support/desktop-session.sh --wm --home.

    test_tray_program.py PATH_TO_NEBULARK_COMPANION
"""
import subprocess
import sys
import tempfile
import time
import unittest

from gi.repository import Gio

from tray_fakes import FakeWatcher, TrayItemClient, pump

PROGRAM = None
WINDOW_TITLE = "Nebulark Companion"
X_POLL = 0.1


def bar_window():
    # GTK's client leader and the fallback tray icon carry the same name; the
    # bar is the one with a window type.
    out = subprocess.run(["xdotool", "search", "--name", "^%s$" % WINDOW_TITLE], capture_output=True, text=True)
    for window in out.stdout.split():
        props = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], capture_output=True, text=True)
        if "_NET_WM_WINDOW_TYPE_NORMAL" in props.stdout:
            return window
    return None


def bar_focused():
    out = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return out.stdout.strip() == bar_window()


def bar_viewable():
    """Whether the bar is mapped. Each call starts X clients, so poll it slowly."""
    window = bar_window()
    if not window:
        return False
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "Map State: IsViewable" in info


class TrayProgramTest(unittest.TestCase):
    def setUp(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.watcher = FakeWatcher(self.bus)
        self.program = None
        self.stderr = tempfile.TemporaryFile(mode="w+")

    def tearDown(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if self.watcher.owned:
            self.watcher.stop()
        self.stderr.close()

    def start_program(self):
        self.program = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.item = TrayItemClient(self.bus, "org.kde.StatusNotifierItem-%d-1" % self.program.pid)
        if not pump(bar_viewable, 20, X_POLL):
            self.stderr.seek(0)
            self.fail("the bar did not show (exit status %s, stderr %r)" % (self.program.poll(), self.stderr.read()))

    def wait_registered(self):
        self.assertTrue(pump(lambda: self.item.bus_name in self.watcher.registered, 10),
                        "the tray icon did not register: %r" % self.watcher.registered)

    def test_left_click_toggles_the_bar_and_the_menu_shows_it_and_quits(self):
        self.watcher.start()
        self.start_program()
        self.wait_registered()
        self.assertEqual(self.item.property("ToolTip")[2], "Nebulark Companion")

        self.item.call("Activate", (0, 0), "(ii)")
        self.assertTrue(pump(lambda: not bar_viewable(), 5, X_POLL), "left click did not hide the bar")
        self.item.call("Activate", (0, 0), "(ii)")
        self.assertTrue(pump(bar_viewable, 5, X_POLL), "left click did not show the bar again")
        self.assertTrue(pump(bar_focused, 5, X_POLL), "the shown bar has no keyboard focus")

        self.item.call("Activate", (0, 0), "(ii)")
        self.assertTrue(pump(lambda: not bar_viewable(), 5, X_POLL))
        self.item.menu_click("Show Nebulark")
        self.assertTrue(pump(bar_viewable, 5, X_POLL), "Show Nebulark did not show the hidden bar")
        self.assertTrue(pump(bar_focused, 5, X_POLL), "Show Nebulark did not focus the bar")
        self.item.menu_click("Show Nebulark")  # already shown: stays shown
        self.assertTrue(bar_viewable())

        self.item.menu_click("Quit")
        self.assertEqual(self.program.wait(10), 0)

    def test_runs_without_a_tray_host_and_registers_when_one_appears(self):
        self.start_program()
        time.sleep(1)  # long enough for a missing tray host to have done harm
        self.assertIsNone(self.program.poll(), "the program ended without a tray host")

        self.watcher.start()
        self.wait_registered()
        self.item.call("Activate", (0, 0), "(ii)")
        self.assertTrue(pump(lambda: not bar_viewable(), 5, X_POLL))


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
