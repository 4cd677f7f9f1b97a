"""Only the page is in the keyboard's focus chain: Tab past the last control
comes round to the first (Shift+Tab the other way), and showing the bar
again lands in the page, never on a widget of the window itself; the window
and its web view carry the program's name for a screen reader passing
through them. Seen through the accessibility tree, with real key presses."""

import time
import unittest

from harness import Player, activate_window, key, wait_until

TITLE = "Nebulark Companion"


def app_node():
    import pyatspi

    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and "nebulark" in (app.name or "").lower():
            return app
    return None


class FocusChain(unittest.TestCase):
    def setUp(self):
        self.player = Player()
        self.addCleanup(self.player.close)
        self.page = self.player.page
        self.player.start_program()
        self.page.wait_text("Get your Companion Code")
        activate_window()
        self.page.wait_focus("Email")

    def focus_round(self, keys, presses):
        """The names focus lands on, one per key press."""
        names = []
        for _ in range(presses):
            key(keys)
            node = wait_until(self.page.focused, 10, f"focus in the page after {keys} (after {names})")
            self.assertTrue(node.name, f"an unnamed {node.getRoleName()} has focus after {names}")
            names.append(node.name)
        return names

    def test_tab_comes_round_within_the_page_both_ways(self):
        forward = self.focus_round("Tab", 9)
        controls = forward[:forward.index("Email") + 1] if "Email" in forward else forward
        # Each control once per round, and the round repeats exactly.
        self.assertEqual(len(set(controls)), len(controls), forward)
        self.assertEqual(forward[len(controls):2 * len(controls)], controls, forward)
        n, start = len(controls), controls.index(forward[-1])
        backward = self.focus_round("shift+Tab", n + 1)
        self.assertEqual(backward, [controls[(start - 1 - i) % n] for i in range(n + 1)], (controls, backward))

    def test_the_window_and_web_view_are_named_and_a_show_lands_in_the_page(self):
        frame = app_node().getChildAtIndex(0)
        self.assertEqual((frame.getRoleName(), frame.name), ("frame", TITLE))
        self.assertEqual(frame.getChildAtIndex(0).name, TITLE)

        self.player.fakes.tray_activate()
        wait_until(lambda: not self.player.program.is_viewable(), 5, "the bar to hide")
        self.player.fakes.tray_activate()
        wait_until(self.player.program.is_viewable, 5, "the bar to show")
        time.sleep(0.5)
        node = wait_until(self.page.focused, 5, "focus in the page after the show")
        self.assertEqual(node.name, "Email")


if __name__ == "__main__":
    unittest.main()
