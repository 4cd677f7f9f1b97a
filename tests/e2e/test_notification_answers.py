"""Alarms and arrivals answered from their notifications, where the server
offers buttons: "Snooze" and "Dismiss" on the "Nebulark timer" notification
do what the ringer's buttons do, "Open shop" on "Docked" shows the bar with
the station panel, a click on the body shows the bar, and a notification
answered after the bar already handled its alarm does nothing. The
notification server is the fake on the session bus, which offers
"actions"."""

import json
import time
import unittest
import urllib.request

from harness import SERVER_URL, Player, press_node, stored_token, wait_until

# 0.02: a 600 s flight takes 12 s.
TIME_SCALE = 0.02


class NotificationAnswers(unittest.TestCase):
    def setUp(self):
        self.player = Player(time_scale=TIME_SCALE)
        self.addCleanup(self.player.close)
        self.page = self.player.page
        self.fakes = self.player.fakes
        self.player.start_program()
        self.player.sign_in()
        wait_until(lambda: self.page.button("Fly"), 20, "the main bar")

    def backend(self, method, path, body=None):
        request = urllib.request.Request(SERVER_URL + path, data=None if body is None else json.dumps(body).encode(),
                                         method=method, headers={"content-type": "application/json",
                                                                 "authorization": "Bearer " + stored_token()})
        return json.loads(urllib.request.urlopen(request, timeout=5).read() or b"null")

    def ring(self, alarm_id, label):
        now = int(time.time() * 1000)
        self.backend("PUT", "/desktop/alarms", {"id": alarm_id, "key": f"k{alarm_id}", "label": label,
                                                "fireAt": now + 2000, "endsAtMs": now + 2000, "leadMinutes": 0,
                                                "mode": "native", "createdAt": now})
        wait_until(lambda: self.page.text().find(label) >= 0 and self.page.button("Dismiss"), 30, f"{label} to ring")
        return wait_until(lambda: next((n for n in self.fakes.notifications_titled("Nebulark timer")
                                        if n["body"] == label), None), 10, f"the notification of {label}")

    def hide(self):
        self.fakes.tray_activate()
        wait_until(lambda: not self.player.program.is_viewable(), 5, "the bar to hide")

    def test_alarm_buttons_act_like_the_ringer_once(self):
        first = self.ring(501, "Gas Cooldown")
        self.assertEqual(first["actions"], {"default": "", "snooze": "Snooze", "dismiss": "Dismiss"})
        self.fakes.invoke_action(first, "dismiss")
        wait_until(lambda: self.page.button("Dismiss") is None, 5, "the ringer to go")
        wait_until(lambda: self.backend("GET", "/desktop/alarms") == [], 5, "the alarm deleted")

        # Snoozed from its notification: saved again five minutes on.
        second = self.ring(502, "Booster Cooldown")
        self.fakes.invoke_action(second, "snooze")
        wait_until(lambda: self.page.button("Dismiss") is None, 5, "the ringer to go")
        alarms = wait_until(lambda: self.backend("GET", "/desktop/alarms"), 5, "the snoozed alarm")
        self.assertGreater(alarms[0]["fireAt"], time.time() * 1000 + 250000)

        # Handled from the bar first: its notification's buttons do nothing.
        third = self.ring(503, "Arriving Kepler Station")
        self.page.press("Dismiss")
        wait_until(lambda: all(a["id"] != 503 for a in self.backend("GET", "/desktop/alarms")), 5, "the deletion")
        self.fakes.invoke_action(third, "snooze")
        time.sleep(1.5)
        self.assertTrue(all(a["id"] != 503 for a in self.backend("GET", "/desktop/alarms")))

        # A click on the body shows the hidden bar.
        self.hide()
        self.fakes.invoke_action(third, "default")
        wait_until(self.player.program.is_viewable, 5, "the bar to show")

    def test_open_shop_shows_the_bar_with_the_station_panel(self):
        self.page.press("Fly")
        self.page.press("Fly to Kepler Station")
        self.page.wait_text("In transit to Kepler Station")
        try:
            docked = wait_until(lambda: next(iter(self.fakes.notifications_titled("Docked")), None), 40, "Docked")
        except AssertionError:
            raise AssertionError(f"no Docked among {self.fakes.notifications}; the page shows {self.page.text()!r}")
        self.assertEqual(docked["actions"], {"default": "", "open-shop": "Open shop"})
        # The arrival opened the shop; the player went on to another panel and hid the bar.
        wait_until(lambda: self.page.button("Buy Repair Nanites"), 10, "the station shop")
        # Its name carries the unread count, which may change under us: try again then.
        def press_events():
            press_node(self.page.button_starting("Events"))
            return True

        wait_until(press_events, 10, "a press on the events button")
        wait_until(lambda: self.page.button("Buy Repair Nanites") is None, 10, "the shop to close")
        self.hide()
        self.fakes.invoke_action(docked, "open-shop")
        wait_until(self.player.program.is_viewable, 5, "the bar to show")
        wait_until(lambda: self.page.button("Buy Repair Nanites"), 10, "the station shop")

if __name__ == "__main__":
    unittest.main()
