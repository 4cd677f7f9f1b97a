"""The program as a blind player hears it: Orca itself, real key presses, and
what Orca says, read from its own output. One session holds the scenarios
(Orca takes seconds to start); they run in their numbered order."""

import re
import tempfile
import unittest

from harness import Player, activate_window, wait_until
from screen_reader import ScreenReader

EMAIL = "ada@example.com"
BAR = [  # what each stop of the bar begins with, after the status button
    None,  # the gold button: its amount
    "Fly toggle button",
    "Events",
    "Alarms & cooldowns toggle button",
    "More toggle button",
    "Unpin (let other windows cover) push button",
    "Hide to tray push button",
]


def first(said):
    return said[0] if said else ""


class HeardByScreenReader(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.player = Player()
        cls.addClassCleanup(cls.player.close)
        prefs = tempfile.TemporaryDirectory(prefix="nb-orca-")
        cls.addClassCleanup(prefs.cleanup)
        cls.reader = ScreenReader(prefs.name)
        cls.addClassCleanup(cls.reader.stop)
        try:
            cls.player.start_program()
        except AssertionError:
            # Now and then the program's first start in a session does not
            # show up on the accessibility bus in time (seen with and without
            # Orca, on a loaded machine; the cause is not known). What is
            # tested here starts after that, so one more start is allowed.
            cls.player.program.stop()
            cls.player.start_program()
        cls.page = cls.player.page
        cls.page.wait_text("Get your Companion Code")
        cls.player.sign_in()
        wait_until(lambda: cls.page.button("Fly"), 20, "the main bar")
        activate_window()

    # ---- helpers --------------------------------------------------------

    def gold(self, change=0):
        return self.player.server.post("/dev/gold", {"email": EMAIL, "amount": change})["gold"]

    def gold_text(self, gold):
        return f"{gold:,}g"

    def tab_to(self, predicate, what, keys=("Tab",), limit=30):
        """Presses Tab (or `keys`) until Orca says something that satisfies
        `predicate`; returns that stop's utterances."""
        heard = []
        for _ in range(limit):
            said = self.reader.press(*keys)
            heard.append(said)
            if any(predicate(u) for u in said):
                return said
        self.fail(f"Tab never reached {what}; stops heard: {heard!r}")

    def to_status_button(self):
        """Focus on the bar's first control, whatever had it."""
        self.reader.press("Escape")
        return self.tab_to(lambda u: u.startswith("Pilot & ship status "), "the status button")

    # ---- scenarios ------------------------------------------------------

    def test_1_bar_in_order_with_names_kept_current(self):
        gold = self.gold()
        self.to_status_button()
        stops = [first(self.reader.press("Tab")) for _ in BAR]
        self.assertEqual(stops[0], f"{self.gold_text(gold)} toggle button not pressed.")
        for heard, expected in zip(stops[1:], BAR[1:]):
            self.assertTrue(heard.startswith(expected), f"{heard!r} should start with {expected!r} (bar: {stops!r})")
        unread_before = stops[2]

        # Gold and an event arrive while the focus is elsewhere; each name
        # is heard as it now shows when the focus comes back.
        gold = self.gold(100)
        self.player.server.post("/dev/event", {"email": EMAIL, "description": "A <b>bounty</b> was paid"})
        wait_until(lambda: self.page.button_starting(self.gold_text(gold)), 15, "the new gold in the bar")
        wait_until(lambda: self.page.button_starting("Events, "), 15, "the unread count in the bar")
        back = [first(self.reader.press("shift+Tab")) for _ in range(6)]
        events, gold_stop = back[3], back[5]
        self.assertRegex(events, r"^Events, \d+ unread toggle button not pressed\.$")
        self.assertNotEqual(events, unread_before)
        self.assertEqual(gold_stop, f"{self.gold_text(gold)} toggle button not pressed.")

        # Pressing the pin is heard as the button it became.
        said = self.tab_to(lambda u: u.startswith("Unpin"), "the pin button")
        said = self.reader.press("Return")
        self.assertIn("Pin always-on-top push button.", said)
        said = self.reader.press("Return")
        self.assertIn("Unpin (let other windows cover) push button.", said)

    def test_2_wallet_values_spoken_with_labels_and_an_error_as_it_appears(self):
        gold = self.gold()
        self.to_status_button()
        self.reader.press("Tab")
        # Opening says what opened, not a bare "pressed".
        said = self.reader.press("Return")
        self.assertEqual(said[:2], [f"{self.gold_text(gold)} toggle button pressed.", "Wallet."])
        said = self.tab_to(lambda u: u.startswith("Gold "), "the wallet's gold")
        self.assertIn(f"Gold {gold:,}.", said)
        for label in ("Platinum", "Spice", "Bonds"):
            said = self.reader.press("Tab")
            self.assertRegex(first(said), rf"^{label} ([\d,.]+|unknown)\.$")

        # The state answers 500 while the panel is open: spoken as it
        # appears, with no key pressed, and reachable again by Tab.
        mark = self.reader.mark()
        self.player.server.post("/dev/fault/rest", {"kind": "error", "seconds": 20})
        self.reader.wait_said(lambda u: "Internal error" in u, mark, 15, "the error")
        self.reader.press("Tab")
        said = self.tab_to(lambda u: "Internal error" in u, "the error banner", keys=("shift+Tab",), limit=6)
        self.player.server.post("/dev/fault/rest", {"kind": "none", "seconds": 0})

        # Escape closes the panel: the button is heard once, not pressed.
        said = self.reader.press("Escape", settle=1.0)
        self.assertEqual([u for u in said if "not pressed" in u], [f"{self.gold_text(gold)} toggle button not pressed."])

    def test_3_status_panel_reads_each_row_with_its_label(self):
        self.to_status_button()
        said = self.reader.press("Return")
        self.assertTrue(any(u.startswith("Pilot & ship status ") and " pressed" in u for u in said), said)
        heard = self.tab_to(lambda u: u.startswith("Status: "), "the status pill")
        for label in ("Hull", "Cargo", "Concentration", "Morale"):
            said = self.tab_to(lambda u: u.startswith(f"{label} "), f"the {label} row", limit=3)
            self.assertRegex(" ".join(said), rf"{label} [\d,.]+ of [\d,.]+")
            heard += said
        self.assertRegex(" ".join(heard), r"Status: \w[\w ]*, Helios Home Base")
        self.assertFalse([u for u in heard if "·" in u], "a separator dot read out")
        self.reader.press("Escape")

    def test_4_events_are_read_aloud(self):
        self.player.server.post("/dev/event", {"email": EMAIL, "description": "Salvage <b>sold</b> at Kepler"})
        self.to_status_button()
        self.tab_to(lambda u: u.startswith("Events"), "the events button")
        self.reader.press("Return")
        said = self.tab_to(lambda u: u.startswith("Unread: "), "an unread entry")
        self.assertTrue(any(re.match(r"^Unread: Salvage sold at Kepler, (just now|\d+m ago)", u) for u in said), said)
        self.reader.press("Escape")

    def test_5_fly_panel_tiers_and_a_flight_too_dear(self):
        gold = self.gold()
        self.gold(300 - gold)  # Oort Drift costs 400
        self.tab_to(lambda u: u.startswith("Fly toggle button"), "the fly button")
        self.reader.press("Return")
        self.tab_to(lambda u: u.startswith("T1, speed tier"), "the first tier")
        said = self.tab_to(lambda u: u.startswith("Fly to Oort Drift"), "the destination too dear")
        self.assertIn("Not enough gold", " ".join(said))
        self.reader.press("Escape")

    def test_6_tab_past_the_last_control_never_speaks_an_unnamed_stop(self):
        self.to_status_button()
        for _ in range(12):
            said = self.reader.press("Tab")
            self.assertNotIn("grayed.", said)
            self.assertTrue(all(u.strip(" .") for u in said), said)


if __name__ == "__main__":
    unittest.main()
