#!/usr/bin/python3
"""Alarms and arrivals answered from a desktop's own notification server: the
buttons it draws on the "Nebulark timer" popup ("Snooze", "Dismiss") do what
the ringer's buttons do, once, and "Open shop" on "Docked" shows the hidden
bar with the station panel. The popup's buttons are pressed as a player
presses them, through the server's own accessibility tree.

    test_notification_answers_on_desktop.py PROGRAM DESKTOP

DESKTOP: "xfce" (xfce4-notifyd, a GTK 3 program: its popup's buttons are
push buttons in its AT-SPI tree; a click on a popup's body only closes it,
with no "default" action, so the body is not tried there). Run inside
tests/support/real-desktop-session.sh --private-net.
"""
import os
import subprocess
import sys
import time
import unittest
from pathlib import Path

import pyatspi

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
from harness import GameServer, Page, Program, _find_all, press_node, wait_until  # noqa: E402
from local_game import sign_in_stored  # noqa: E402

PROGRAM, DESKTOP = sys.argv[1:3]
SERVER_APP = {"xfce": "xfce4-notifyd"}[DESKTOP]
# 0.02: a 600 s flight takes 12 s.
TIME_SCALE = 0.02


def server_buttons(title):
    """The buttons of the notification server's popup titled `title`, by name
    (empty while no such popup shows)."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None or app.name != SERVER_APP:
            continue
        for popup in _find_all(app, lambda n: n.getRoleName() == "frame"):
            if _find_all(popup, lambda n: n.getRoleName() == "label" and n.name == title):
                return {b.name: b for b in _find_all(popup, lambda n: n.getRoleName() == "push button")}, popup
    return {}, None


def popup_with(title, body):
    """The popup titled `title` whose text holds `body`, as (buttons, popup)."""
    def find():
        buttons, popup = server_buttons(title)
        if popup is not None and _find_all(popup, lambda n: n.getRoleName() == "label" and n.name == body):
            return buttons, popup
        return None
    return wait_until(find, 20, f"the {title!r} popup of {body!r}")


class AnsweredFromTheDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Popups stay up long enough to be answered on a busy machine.
        subprocess.run(["xfconf-query", "-c", "xfce4-notifyd", "-p", "/expire-timeout", "-n", "-t", "int",
                        "-s", "60"], check=False)
        keyring = subprocess.run(["gnome-keyring-daemon", "--daemonize", "--unlock", "--components=secrets"],
                                 input="test-password", stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 text=True, check=True).stdout
        for line in keyring.split():
            name, _, value = line.partition("=")
            os.environ[name] = value
        cls.server = GameServer(time_scale=TIME_SCALE)
        try:
            cls.token = sign_in_stored(cls.server, "ada@example.com")
            cls.program = Program(PROGRAM, env={"NO_AT_BRIDGE": "0", "GTK_A11Y": "atspi"})
        except BaseException:
            cls.server.stop()
            raise
        cls.page = Page()
        wait_until(lambda: cls.page.button("Fly"), 60, "the signed-in bar")

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()
        cls.server.stop()

    def alarms(self):
        return self.server.call("GET", "/desktop/alarms", token=self.token)

    def ring(self, alarm_id, label):
        now = int(time.time() * 1000)
        self.server.call("PUT", "/desktop/alarms", {"id": alarm_id, "key": f"k{alarm_id}", "label": label,
                                                    "fireAt": now + 2000, "endsAtMs": now + 2000,
                                                    "leadMinutes": 0, "mode": "native", "createdAt": now},
                         token=self.token)
        wait_until(lambda: self.page.shows(label) and self.page.button("Dismiss"), 30, f"{label} to ring")
        return popup_with("Nebulark timer", label)

    def hide(self):
        # A close request hides the bar where a tray holds its icon.
        subprocess.run(["wmctrl", "-i", "-c", wait_until(self.program.window_id, 10, "the bar window")])
        wait_until(lambda: not self.program.is_viewable(), 10, "the bar to hide")

    def test_alarm_popup_buttons_act_like_the_ringer_once(self):
        buttons, _ = self.ring(601, "Gas Cooldown")
        self.assertEqual(set(buttons), {"Snooze", "Dismiss"}, "the server's buttons on the alarm")
        press_node(buttons["Dismiss"])
        wait_until(lambda: self.page.button("Dismiss") is None, 10, "the ringer to go after Dismiss")
        wait_until(lambda: self.alarms() == [], 10, "the alarm deleted")

        buttons, _ = self.ring(602, "Booster Cooldown")
        press_node(buttons["Snooze"])
        wait_until(lambda: self.page.button("Dismiss") is None, 10, "the ringer to go after Snooze")
        alarms = wait_until(self.alarms, 10, "the snoozed alarm")
        self.assertEqual([a["id"] for a in alarms], [602])
        self.assertGreater(alarms[0]["fireAt"], time.time() * 1000 + 250000, "not snoozed five minutes on")

        # Handled from the bar first: the popup's button then does nothing.
        buttons, _ = self.ring(603, "Arriving Kepler Station")
        self.page.press("Dismiss")
        wait_until(lambda: all(a["id"] != 603 for a in self.alarms()), 10, "the deletion")
        press_node(buttons["Snooze"])
        time.sleep(2)
        self.assertTrue(all(a["id"] != 603 for a in self.alarms()), "a late Snooze saved the alarm again")

    def test_open_shop_shows_the_bar_with_the_station_panel(self):
        self.page.press("Fly")
        self.page.press("Fly to Kepler Station")
        self.page.wait_text("In transit to Kepler Station")
        buttons, _ = popup_with("Docked", wait_until(lambda: next(
            (n for n in self.docked_texts()), None), 60, "the Docked popup"))
        self.assertEqual(set(buttons), {"Open shop"}, "the server's buttons on Docked")
        # The arrival opened the shop; the player goes on to another panel and hides the bar.
        wait_until(lambda: self.page.button("Buy Repair Nanites"), 10, "the station shop")

        def press_events():
            # Its name carries the unread count, which may change under us.
            press_node(self.page.button_starting("Events"))
            return True

        wait_until(press_events, 10, "a press on the events button")
        wait_until(lambda: self.page.button("Buy Repair Nanites") is None, 10, "the shop to close")
        self.hide()
        press_node(buttons["Open shop"])
        wait_until(self.program.is_viewable, 10, "the bar to show after Open shop")
        wait_until(lambda: self.page.button("Buy Repair Nanites"), 10, "the station shop after Open shop")

    def docked_texts(self):
        _, popup = server_buttons("Docked")
        if popup is None:
            return []
        return [n.name for n in _find_all(popup, lambda n: n.getRoleName() == "label") if n.name != "Docked"]


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
