"""Playing through the bar: flying, landing, trading, events, live gold and
alarms, against the local game server with its clock sped up."""

import re
import unittest

from harness import Player, press_node, wait_until

# 0.02: a 600 s flight takes 12 s, the 900 s gas cooldown 18 s.
TIME_SCALE = 0.02


class Playing(unittest.TestCase):
    email = "ada@example.com"

    def setUp(self):
        self.player = Player(time_scale=TIME_SCALE)
        self.addCleanup(self.player.close)
        self.page = self.player.page
        self.fakes = self.player.fakes
        self.player.start_program()
        self.player.sign_in(self.email)
        wait_until(lambda: self.page.button("Fly"), 20, "the main bar")

    def gold_shown(self):
        button = self.page.nodes(lambda n: n.getRoleName() == "toggle button" and re.fullmatch(r"[\d,]+g", n.name or ""))
        return button[0].name if button else None

    def status(self):
        """The bar's status as the status button describes it."""
        return self.page.description("Pilot & ship status")

    def wait_notification(self, title, body, timeout=40):
        wait_until(lambda: any(n["body"] == body for n in self.fakes.notifications_titled(title)),
                   timeout, f"notification {title!r} / {body!r} among {self.fakes.notifications}")

    def test_fly_land_trade_and_return(self):
        self.page.press("Fly")
        self.page.press("Fly to Kepler Station")
        self.page.wait_text("In transit to Kepler Station")
        self.assertEqual(self.gold_shown(), "1,150g")
        self.assertRegex(self.status(), r"\d+s to Kepler Station")

        self.wait_notification("Docked", "Arrived at Kepler Station.")
        # Arrival at a destination opens its shop.
        wait_until(lambda: self.page.button("Buy Repair Nanites"), 10, "the station shop")
        self.page.press("Buy Repair Nanites")
        wait_until(lambda: self.gold_shown() == "1,040g", 10, "gold after buying")
        self.page.press("Sell Fuel Cell")
        wait_until(lambda: self.gold_shown() == "1,060g", 10, "gold after selling")

        self.page.press("Fly")
        self.page.wait_text("Docked at Kepler Station")
        self.page.press("Return to home station")
        self.page.wait_text("Returning to home station")
        self.wait_notification("Docked", "Arrived at Helios Home Base.")
        wait_until(lambda: self.status() == "Idle, Helios Home Base", 20, "the status at home")

    def test_events_badge_and_live_gold(self):
        wait_until(lambda: self.page.nodes(lambda n: n.name == "Live"), 20, "the live channel")
        self.player.server.post("/dev/event", {"email": self.email, "description": "A <b>comet</b> passed by."})
        badge = wait_until(lambda: self.page.button_starting("Events, "), 10, "the unread badge")
        self.assertEqual(badge.name, "Events, 2 unread")
        press_node(badge)
        self.page.wait_text("A comet passed by.")
        self.page.press("Mark all read")
        wait_until(lambda: self.page.button("Events"), 10, "the badge to clear")

        self.player.server.post("/dev/gold", {"email": self.email, "amount": 250})
        self.wait_notification("Gold received", "+250 — balance 1,450", 10)
        wait_until(lambda: self.gold_shown() == "1,450g", 5, "the bar's gold")
        wait_until(lambda: self.fakes.tray_tooltip() == "Ada · 1,450g · Idle", 5, "the tray tooltip")

    def setter_after(self, timer):
        """The alarm button of a timer's row, as a screen-reader user finds
        it: the row is one stop, named from the timer's label and time left,
        and its button comes next."""
        seen = False
        for node in self.page.nodes(lambda n: n.getRoleName() in ("list item", "push button")):
            if node.getRoleName() == "list item":
                seen = (node.name or "").startswith(f"{timer}, ready in ")
            elif seen and node.name == "Set an alarm for this timer":
                return node
        return None

    def test_alarms_ring_snooze_and_dismiss(self):
        self.page.press("Fly")
        self.page.press("Fly to Kepler Station")
        self.page.wait_text("In transit to Kepler Station")
        self.page.press("Alarms & cooldowns")
        for timer in ("Arriving Kepler Station", "Gas Cooldown"):
            setter = wait_until(lambda: self.setter_after(timer), 10, timer)
            press_node(setter)
            self.page.press("At completion", timeout=5)
            self.page.wait_text("Alarm set")
        self.page.press("Alarms & cooldowns")

        # Hidden in the tray, the bar comes forward when the alarm rings.
        self.fakes.tray_activate()
        wait_until(lambda: not self.player.program.is_viewable(), 5, "the bar to hide")
        self.page.press("Snooze 5m", timeout=40)
        self.assertTrue(self.player.program.is_viewable())
        self.wait_notification("Nebulark timer", "Arriving Kepler Station", 5)

        self.wait_notification("Nebulark timer", "Gas Cooldown")
        self.page.press("Dismiss", timeout=10)
        wait_until(lambda: self.page.button("Dismiss") is None, 5, "the ringer to go")


if __name__ == "__main__":
    unittest.main()
