#!/usr/bin/python3
"""Alarms and arrivals answered from a desktop's own notification server: the
buttons it draws on the "Nebulark timer" popup ("Snooze", "Dismiss") do what
the ringer's buttons do, once, and "Open shop" on "Docked" shows the hidden
bar with the station panel. The popup's buttons are pressed as a player
presses them, through the server's own accessibility tree.

    test_notification_answers_on_desktop.py PROGRAM DESKTOP

DESKTOP: "xfce" (xfce4-notifyd, a GTK 3 program: its popup's buttons are
push buttons in its AT-SPI tree; a click on a popup's body only closes it,
with no "default" action, so the body is not tried) or "gnome" (GNOME Shell:
its banners and their buttons are in the shell's AT-SPI tree, pressed with
the pointer). Run inside tests/support/real-desktop-session.sh, in a network
namespace of the test's own (the game server listens on the development
build's port).
"""
import ctypes
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

import pyatspi
from gi.repository import Gio, GLib

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness import GameServer, Page, Program, _find_all, press_node, wait_until  # noqa: E402
from local_game import sign_in_stored, start_unlocked_keyring  # noqa: E402

PROGRAM, DESKTOP = sys.argv[1:3]
SERVER_APP = {"xfce": "xfce4-notifyd", "gnome": "gnome-shell"}[DESKTOP]
# 0.02: a 600 s flight takes 12 s.
TIME_SCALE = 0.02
PR_SET_PDEATHSIG = 1


def labels(node):
    return [n.name for n in _find_all(node, lambda n: n.getRoleName() == "label")]


def server_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == SERVER_APP:
            return app
    return None


class XfcePopups:
    """xfce4-notifyd: each popup is a frame of its own, its buttons pressed
    through their AT-SPI action as a click does."""

    def find(self, title, body):
        app = server_app()
        for popup in _find_all(app, lambda n: n.getRoleName() == "frame") if app else []:
            if title in labels(popup) and body in labels(popup):
                return popup
        return None

    def buttons(self, popup):
        return {b.name for b in _find_all(popup, lambda n: n.getRoleName() == "push button")}

    def press(self, popup, name):
        press_node(next(b for b in _find_all(popup, lambda n: n.getRoleName() == "push button")
                        if b.name == name))


class GnomeBanners:
    """GNOME Shell: one banner at a time, its buttons shown only while the
    pointer is over it, and it stays up only while the pointer rests (the
    shell starts a banner's timeout once the player is active). The pointer
    is the RemoteDesktop API's, moved absolutely on a screencast stream of
    the monitor (mutter wants one for absolute motion, and PipeWire for
    that)."""

    MUTTER_RD = "org.gnome.Mutter.RemoteDesktop"

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        # Ends with the test, however the test ends.
        self.pipewire = subprocess.Popen(["pipewire"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         preexec_fn=lambda: ctypes.CDLL(None).prctl(PR_SET_PDEATHSIG, signal.SIGTERM))
        try:
            self.start_pointer()
        except BaseException:
            self.close()
            raise

    def start_pointer(self):
        self.session = wait_until(lambda: self.call(self.MUTTER_RD, "/org/gnome/Mutter/RemoteDesktop",
                                                    self.MUTTER_RD, "CreateSession")[0], 20, "a remote desktop")
        session_id = self.call(self.MUTTER_RD, self.session, "org.freedesktop.DBus.Properties", "Get",
                               ("org.gnome.Mutter.RemoteDesktop.Session", "SessionId"), "(ss)")[0]
        cast = self.call("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast", "org.gnome.Mutter.ScreenCast",
                         "CreateSession", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},),
                         "(a{sv})")[0]
        self.stream = self.call("org.gnome.Mutter.ScreenCast", cast, "org.gnome.Mutter.ScreenCast.Session",
                                "RecordMonitor", ("", {}), "(sa{sv})")[0]
        self.rd("Start")
        self.nudge = 0

    def close(self):
        self.pipewire.terminate()
        self.pipewire.wait()

    def call(self, dest, path, interface, method, args=None, signature=None):
        return self.bus.call_sync(dest, path, interface, method, GLib.Variant(signature, args) if signature else None,
                                  None, Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def rd(self, method, args=None, signature=None):
        return self.call(self.MUTTER_RD, self.session, "org.gnome.Mutter.RemoteDesktop.Session", method, args,
                         signature)

    def point(self, x, y):
        self.rd("NotifyPointerMotionAbsolute", (self.stream, float(x), float(y)), "(sdd)")
        time.sleep(0.3)

    def find(self, title, body):
        app = server_app()
        app.clear_cache()
        for banner in _find_all(app, lambda n: n.getRoleName() == "notification"
                                and n.getState().contains(pyatspi.STATE_SHOWING)):
            if title in labels(banner) and body in labels(banner):
                box = banner.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                self.point(box.x + box.width // 2, box.y + box.height // 2)  # kept up, buttons shown
                return banner
        # Activity away from the banners, so those shown before ours go.
        self.nudge = (self.nudge + 1) % 2
        self.point(600 + 40 * self.nudge, 700)
        return None

    def shown_buttons(self, banner):
        banner.get_application().clear_cache()
        return {b.name: b for b in _find_all(banner, lambda n: n.getRoleName() == "push button" and n.name)
                if b.getState().contains(pyatspi.STATE_SHOWING)}

    def buttons(self, banner):
        return set(wait_until(lambda: self.shown_buttons(banner), 10, "the banner's buttons"))

    def press(self, banner, name):
        button = wait_until(lambda: self.shown_buttons(banner).get(name), 10, f"the banner's {name!r}")
        box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.point(box.x + box.width // 2, box.y + box.height // 2)
        for pressed in (True, False):
            self.rd("NotifyPointerButton", (0x110, pressed), "(ib)")  # BTN_LEFT
            time.sleep(0.1)


class AnsweredFromTheDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if DESKTOP == "xfce":
            # Popups stay up long enough to be answered on a busy machine.
            subprocess.run(["xfconf-query", "-c", "xfce4-notifyd", "-p", "/expire-timeout", "-n", "-t", "int",
                            "-s", "60"], check=False)
            cls.popups = XfcePopups()
        else:
            cls.popups = GnomeBanners()
        start_unlocked_keyring()
        cls.server = GameServer(time_scale=TIME_SCALE)
        try:
            cls.token = sign_in_stored(cls.server, "ada@example.com")
            cls.program = Program(PROGRAM, env={"NO_AT_BRIDGE": "0", "GTK_A11Y": "atspi"})
        except BaseException:
            cls.server.stop()
            cls.close_popups()
            raise
        cls.page = Page()
        wait_until(lambda: cls.page.button("Fly"), 60, "the signed-in bar")

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.server.stop()
        cls.close_popups()

    @classmethod
    def close_popups(cls):
        if hasattr(cls.popups, "close"):
            cls.popups.close()

    def popup(self, title, body):
        return wait_until(lambda: self.popups.find(title, body), 40, f"the {title!r} popup of {body!r}")

    def alarms(self):
        return self.server.call("GET", "/desktop/alarms", token=self.token)

    def ring(self, alarm_id, label):
        now = int(time.time() * 1000)
        self.server.call("PUT", "/desktop/alarms", {"id": alarm_id, "key": f"k{alarm_id}", "label": label,
                                                    "fireAt": now + 2000, "endsAtMs": now + 2000,
                                                    "leadMinutes": 0, "mode": "native", "createdAt": now},
                         token=self.token)
        wait_until(lambda: self.page.shows(label) and self.page.button("Dismiss"), 30, f"{label} to ring")
        return self.popup("Nebulark timer", label)

    def shown(self):
        wid = self.program.window_id()
        # GNOME Shell keeps a minimised X11 window mapped: viewable is not enough.
        return bool(wid) and self.program.is_viewable() and "Iconic" not in subprocess.run(
            ["xprop", "-id", wid, "WM_STATE"], capture_output=True, text=True).stdout

    def hide(self):
        # A close request hides the bar to the tray, or minimises it where there is none.
        subprocess.run(["wmctrl", "-i", "-c", wait_until(self.program.window_id, 10, "the bar window")])
        wait_until(lambda: not self.shown(), 10, "the bar to hide")

    def test_alarm_popup_buttons_act_like_the_ringer_once(self):
        popup = self.ring(601, "Gas Cooldown")
        self.assertEqual(self.popups.buttons(popup), {"Snooze", "Dismiss"}, "the server's buttons on the alarm")
        self.popups.press(popup, "Dismiss")
        wait_until(lambda: self.page.button("Dismiss") is None, 10, "the ringer to go after Dismiss")
        wait_until(lambda: self.alarms() == [], 10, "the alarm deleted")

        popup = self.ring(602, "Booster Cooldown")
        self.popups.press(popup, "Snooze")
        wait_until(lambda: self.page.button("Dismiss") is None, 10, "the ringer to go after Snooze")
        alarms = wait_until(self.alarms, 10, "the snoozed alarm")
        self.assertEqual([a["id"] for a in alarms], [602])
        self.assertGreater(alarms[0]["fireAt"], time.time() * 1000 + 250000, "not snoozed five minutes on")

        # Handled from the bar first: the popup's button then does nothing.
        popup = self.ring(603, "Arriving Kepler Station")
        self.page.press("Dismiss")
        wait_until(lambda: all(a["id"] != 603 for a in self.alarms()), 10, "the deletion")
        self.popups.press(popup, "Snooze")
        time.sleep(2)
        self.assertTrue(all(a["id"] != 603 for a in self.alarms()), "a late Snooze saved the alarm again")

    def test_open_shop_shows_the_bar_with_the_station_panel(self):
        self.page.press("Fly")
        self.page.press("Fly to Kepler Station")
        self.page.wait_text("In transit to Kepler Station")
        popup = self.popup("Docked", "Arrived at Kepler Station.")
        self.assertEqual(self.popups.buttons(popup), {"Open shop"}, "the server's buttons on Docked")
        # The arrival opened the shop; the player goes on to another panel and hides the bar.
        wait_until(lambda: self.page.button("Buy Repair Nanites"), 10, "the station shop")

        def press_events():
            # Its name carries the unread count, which may change under us.
            press_node(self.page.button_starting("Events"))
            return True

        wait_until(press_events, 10, "a press on the events button")
        wait_until(lambda: self.page.button("Buy Repair Nanites") is None, 10, "the shop to close")
        self.hide()
        self.popups.press(popup, "Open shop")
        wait_until(self.shown, 10, "the bar to show after Open shop")
        wait_until(lambda: self.page.button("Buy Repair Nanites"), 10, "the station shop after Open shop")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
