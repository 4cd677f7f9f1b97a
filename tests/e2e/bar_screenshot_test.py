#!/usr/bin/python3
"""The real program draws the page: the login view, then, signed in against
the local game server, the bar with the fly panel open. Saves screenshots of
both for a person to look at (they are not compared pixel by pixel).

    bar_screenshot_test.py <nebulark-companion> <artifact-dir>

Runs under tests/support/desktop-session.sh --wm --keyring --a11y.
"""
import os
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import Player, wait_until  # noqa: E402

PROGRAM = sys.argv[1]
ARTIFACTS = Path(sys.argv[2])


def window_id(program):
    return wait_until(program.window_id, 20, "the bar window")


def settled_geometry(program, min_height):
    """The window's geometry once its height has reached min_height and held."""
    last = None

    def steady():
        nonlocal last
        g = program.geometry()
        ok = g["HEIGHT"] >= min_height and g == last
        last = g
        return g if ok else None

    return wait_until(steady, 20, f"a window at least {min_height} px tall", interval=0.4)


def screenshot(program, geometry, name):
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    out = ARTIFACTS / name
    crop = f"{geometry['WIDTH']}x{geometry['HEIGHT']}+{geometry['X']}+{geometry['Y']}"
    subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", str(out)], check=True)
    return out


class BarOnScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.environ["NB_EXECUTABLE"] = PROGRAM
        cls.player = Player()
        try:
            cls.program = cls.player.start_program(executable=PROGRAM)
        except Exception:
            cls.player.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.player.close()

    def test_1_login_view(self):
        page = self.player.page
        page.wait_text("NEBULARK")
        for text in ("Nebulark Companion", "Companion", "Generate a code in Settings → Desktop Companion."):
            self.assertTrue(page.shows(text), text)
        self.assertFalse(page.is_enabled("Sign in"))
        geometry = settled_geometry(self.program, 200)
        self.assertEqual(geometry["WIDTH"], 400)
        self.assertGreater(screenshot(self.program, geometry, "login.png").stat().st_size, 0)

    def test_2_bar_with_fly_panel(self):
        page = self.player.page
        self.player.sign_in()
        wait_until(lambda: page.button("Fly"), 30, "the main bar")
        bar = settled_geometry(self.program, 40)
        # The bar's 40 pixels inside the shell's 1-pixel border.
        self.assertEqual((bar["WIDTH"], bar["HEIGHT"]), (400, 42))
        for name in ("Events", "Alarms & cooldowns", "More", "Hide to tray", "Unpin (let other windows cover)"):
            self.assertIsNotNone(page.button(name), name)
        screenshot(self.program, bar, "bar.png")

        page.press("Fly")
        page.wait_text("Speed")
        open_panel = settled_geometry(self.program, 100)
        self.assertEqual(open_panel["WIDTH"], 400)
        self.assertLessEqual(open_panel["HEIGHT"], 42 + 340)
        out = screenshot(self.program, open_panel, "bar-fly-panel.png")
        self.assertGreater(out.stat().st_size, 0)

        # Pressing it again closes the panel and the window returns to the bar.
        page.press("Fly")
        wait_until(lambda: self.program.geometry()["HEIGHT"] == bar["HEIGHT"], 15, "the window back at the bar's height")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
