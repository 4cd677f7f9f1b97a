"""The bar at the desktop's text scales ("Large Text", a font-DPI setting:
GDK_DPI_SCALE here) and on a scale-2 screen (GDK_SCALE=2): the web view
zooms the page with the text, and the window follows, so the sign-in form is
whole at every scale: its width is the page's 400 pixels times the scale, its
height the page's, up to the work area. Saves a screenshot of each for a
person to look at (they are not compared pixel by pixel).

Runs under tests/support/desktop-session.sh --wm --keyring --a11y, whose
screen is 1280 x 800.
"""
import math
import sys
import unittest
from pathlib import Path

import pyatspi

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Player, wait_until  # noqa: E402
from test_bar_screenshot import screenshot, settled_geometry  # noqa: E402

SCREEN_HEIGHT = 800


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


class TextScales(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.player = Player()

    @classmethod
    def tearDownClass(cls):
        cls.player.close()

    def tearDown(self):
        if self.player.program:
            self.player.program.stop()
            self.player.program = None

    def login_view_at(self, env):
        program = self.player.start_program(env=env)
        self.player.page.wait_text("NEBULARK")
        return program, settled_geometry(program, 100)

    def assert_inside(self, geometry, name, node, device_scale=1):
        # The accessibility tree gives logical pixels; X gives device pixels.
        x, y, w, h = (v * device_scale for v in extents(node))
        self.assertGreater(w, 0, name)
        self.assertGreaterEqual(x, geometry["X"] - 1, name)
        self.assertGreaterEqual(y, geometry["Y"] - 1, name)
        self.assertLessEqual(x + w, geometry["X"] + geometry["WIDTH"] + 1, f"{name} cut off at the right")
        self.assertLessEqual(y + h, geometry["Y"] + geometry["HEIGHT"] + 1, f"{name} cut off at the bottom")

    def test_1_the_sign_in_form_is_whole_at_every_text_scale(self):
        page = self.player.page
        base_height = None
        for scale in (1, 1.25, 1.5, 2):
            with self.subTest(text_scale=scale):
                try:
                    program, geometry = self.login_view_at({"GDK_DPI_SCALE": str(scale)})
                    screenshot(program, geometry, f"login-text-{scale}.png")
                    self.assertEqual(geometry["WIDTH"], round(400 * scale))
                    if base_height is None:
                        base_height = geometry["HEIGHT"]
                    # The page's own height, zoomed: text of each size rounds
                    # its lines a little differently.
                    expected = min(SCREEN_HEIGHT, math.ceil(base_height * scale))
                    self.assertLessEqual(abs(geometry["HEIGHT"] - expected), 0.03 * expected, geometry)
                    for name in ("Sign in", "Get your Companion Code"):
                        node = wait_until(lambda: next(iter(page.nodes(lambda n: n.name == name)), None), 10, name)
                        self.assert_inside(geometry, name, node)
                finally:
                    # One copy at a time: a second would hand over to this one.
                    self.tearDown()

    def test_2_a_scale_2_screen_doubles_every_pixel(self):
        # 640 x 400 logical pixels on this screen: the window is 800 device
        # pixels wide, as tall as the login view, up to the whole screen.
        program, geometry = self.login_view_at({"GDK_SCALE": "2"})
        self.assertEqual(geometry["WIDTH"], 800)
        self.assertLessEqual(geometry["HEIGHT"], SCREEN_HEIGHT)
        self.assertEqual(geometry["HEIGHT"] % 2, 0)
        self.assert_inside(geometry, "Sign in", self.player.page.button("Sign in"), device_scale=2)
        screenshot(program, geometry, "login-screen-scale-2.png")

    def test_3_an_open_panel_at_three_times_the_text_size_scrolls_within_the_screen(self):
        # Signs in, so it comes after the login views.
        program = self.player.start_program(env={"GDK_DPI_SCALE": "3"})
        page = self.player.page
        self.player.sign_in()
        wait_until(lambda: page.button("Fly"), 30, "the main bar")
        bar = settled_geometry(program, 120)
        self.assertEqual((bar["WIDTH"], bar["HEIGHT"]), (1200, 126))
        screenshot(program, bar, "bar-text-3.png")
        # The alarms panel is taller than the 800-pixel screen at this size:
        # the window stops at the work area and the panel scrolls.
        page.press("Alarms & cooldowns")
        page.wait_text("Mute alarm sound")
        panel = settled_geometry(program, 700)
        self.assertEqual(panel["WIDTH"], 1200)
        self.assertGreaterEqual(panel["Y"], 0)
        self.assertLessEqual(panel["Y"] + panel["HEIGHT"], SCREEN_HEIGHT)
        self.assertGreaterEqual(panel["HEIGHT"], SCREEN_HEIGHT - 6)
        screenshot(program, panel, "bar-alarms-panel-text-3.png")


if __name__ == "__main__":
    unittest.main(verbosity=2)
