"""Playing by keyboard alone, as a screen-reader user hears it: signing in,
flying, setting an alarm and dismissing it from the ringer, logging out and
hiding the bar, with real key presses and nothing but the accessibility tree
to find out where focus is and what the page says."""

import unittest

import pyatspi
from harness import Player, activate_window, key, type_text, wait_until

# 0.05: the 600 s flight takes 30 s and the 900 s gas cooldown 45 s, so the
# arrival has settled well before the alarm on the cooldown rings.
TIME_SCALE = 0.05


def state(node, which):
    return node.getState().contains(which)


def attributes(node):
    try:
        return dict(a.split(":", 1) for a in node.getAttributes())
    except Exception:
        return {}


class KeyboardOnly(unittest.TestCase):
    def setUp(self):
        self.player = Player(time_scale=TIME_SCALE)
        self.addCleanup(self.player.close)
        self.page = self.player.page
        self.player.start_program()

    def tab_to(self, name, limit=25):
        """Tabs forward until `name` has focus; that is how a keyboard user
        gets anywhere."""
        for _ in range(limit):
            node = self.page.focused()
            if node is not None and node.name == name:
                return node
            key("Tab")
        raise AssertionError(f"{name!r} not reached by Tab (focus on {getattr(self.page.focused(), 'name', None)!r})")

    def live_announcement(self):
        """The text of the page's assertive live region."""
        for node in self.page.nodes(lambda n: attributes(n).get("live") == "assertive"):
            try:
                return node.queryText().getText(0, -1)
            except NotImplementedError:
                return " ".join(node.getChildAtIndex(i).name or "" for i in range(node.childCount))
        return None

    def test_sign_in_fly_set_and_dismiss_an_alarm_log_out(self):
        page = self.page
        page.wait_text("Get your Companion Code")
        activate_window()

        # Sign in: the e-mail field has the focus as the view opens.
        email = page.wait_focus("Email")
        self.assertEqual(email.getRoleName(), "entry")
        type_text("ada@example.com")
        key("Tab")
        page.wait_focus("Companion Code")
        type_text(self.player.server.companion_code())
        self.assertTrue(page.is_enabled("Sign in"))
        key("Return")
        wait_until(lambda: page.button("Fly"), 20, "the main bar")

        # Fly: the bar's toggle buttons, then the speed tiers and a destination.
        fly = self.tab_to("Fly")
        self.assertEqual(fly.getRoleName(), "toggle button")
        self.assertFalse(state(fly, pyatspi.STATE_PRESSED))
        key("Return")
        wait_until(lambda: state(page.button("Fly"), pyatspi.STATE_PRESSED), 5, "Fly pressed")
        tier1 = self.tab_to("T1, speed tier")
        self.assertTrue(state(tier1, pyatspi.STATE_PRESSED))
        # A locked tier is reached, not skipped, and says why it is locked.
        key("Tab")
        tier2 = page.wait_focus("T2, speed tier")
        self.assertFalse(state(tier2, pyatspi.STATE_ENABLED))
        self.assertEqual(tier2.description, "Requires Light Speed Drive")
        key("Return")
        self.assertFalse(state(page.focused(), pyatspi.STATE_PRESSED))
        self.tab_to("Fly to Kepler Station")
        key("Return")
        page.wait_text("In transit to Kepler Station")

        # Escape closes the panel and gives focus back to its button.
        key("Escape")
        fly = page.wait_focus("Fly")
        self.assertFalse(state(fly, pyatspi.STATE_PRESSED))
        self.assertFalse(page.shows("In transit to Kepler Station"))

        # An alarm on the gas cooldown, through the lead-time menu.
        self.tab_to("Alarms & cooldowns")
        key("Return")
        page.wait_text("Gas Cooldown")
        bell = self.tab_to("Set an alarm for this timer")  # the gas row comes first
        key("Return")
        first = page.wait_focus("At completion")
        self.assertEqual(first.getRoleName(), "menu item")
        self.assertTrue(state(page.button("Set an alarm for this timer"), pyatspi.STATE_EXPANDED))
        self.assertTrue(page.nodes(lambda n: n.getRoleName() == "menu" and n.name == "Ring the alarm"))
        key("Down")
        page.wait_focus("1 min before")
        key("Up")
        page.wait_focus("At completion")
        key("Return")
        page.wait_text("Alarm set")
        bell = page.wait_focus("Set an alarm for this timer")
        self.assertFalse(state(bell, pyatspi.STATE_EXPANDED))
        key("Escape")
        page.wait_focus("Alarms & cooldowns")

        # The arrival opens the station shop without taking the focus.
        wait_until(lambda: page.button("Station shop"), 40, "the arrival")
        before = page.focused().name
        self.assertEqual(before, "Alarms & cooldowns")

        # The alarm rings: it is announced, and focus moves to its first
        # action; dismissing gives focus back.
        page.wait_focus("Snooze 5m", 60)
        self.assertIn("Alarm: Gas Cooldown", self.live_announcement() or "")
        key("Tab")
        page.wait_focus("Dismiss")
        key("Return")
        wait_until(lambda: page.button("Dismiss") is None, 5, "the ringer to go")
        page.wait_focus(before)
        self.assertFalse("Alarm:" in (self.live_announcement() or ""))

        # Launch at login and log out, from the menu panel.
        self.tab_to("More")
        key("Return")
        box = self.tab_to("Launch on system startup")
        self.assertEqual(box.getRoleName(), "check box")
        self.assertFalse(state(box, pyatspi.STATE_CHECKED))
        key("space")
        wait_until(lambda: state(page.focused(), pyatspi.STATE_CHECKED), 5, "launch at login on")
        self.tab_to("Log out")
        key("Return")
        page.wait_focus("Email", 15)

        # Hide the bar: its hide button sits just before the form.
        key("shift+Tab")
        page.wait_focus("Hide to tray")
        key("Return")
        wait_until(lambda: not self.player.program.is_viewable(), 10, "the bar to hide")


if __name__ == "__main__":
    unittest.main()
