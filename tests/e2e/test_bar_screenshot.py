"""The real program draws the page: the login view, then, signed in against
the local game server, the bar with the fly, alarms and menu panels open. Saves screenshots of
both for a person to look at (they are not compared pixel by pixel).

The pictures go to NB_ARTIFACT_DIR, by default the folder "artifacts" beside
the executable (NB_EXECUTABLE). Runs under tests/support/desktop-session.sh
--wm --keyring --a11y.
"""
import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from harness import EXECUTABLE, Player, wait_until  # noqa: E402

ARTIFACTS = Path(os.environ.get("NB_ARTIFACT_DIR") or Path(EXECUTABLE).resolve().parent / "artifacts")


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
    """Saves the window's area of the screen once the window has painted it
    and the picture holds still (the accessibility tree and the window size
    can be ready a moment before the paint). A focused input's blinking caret
    makes the picture alternate between two states, so a picture counts as
    still once it repeats any earlier one."""
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    out = ARTIFACTS / name
    crop = f"{geometry['WIDTH']}x{geometry['HEIGHT']}+{geometry['X']}+{geometry['Y']}"
    seen = set()

    def still():
        subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", str(out)], check=True)
        colours, signature = subprocess.run(["identify", "-format", "%k %#", str(out)],
                                            capture_output=True, text=True).stdout.split()
        steady = int(colours) > 8 and signature in seen
        seen.add(signature)
        return steady

    wait_until(still, 15, f"a painted window for {name}", interval=0.5)
    return out


class BarOnScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.player = Player()
        try:
            cls.program = cls.player.start_program()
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
        # The bar's 40 pixels inside the shell's 1-pixel border; 400 wide, or
        # wider where the status needs it (test_bar_status_fit).
        self.assertEqual(bar["HEIGHT"], 42)
        self.assertGreaterEqual(bar["WIDTH"], 400)
        for name in ("Events", "Alarms & cooldowns", "More", "Hide to tray", "Unpin (let other windows cover)"):
            self.assertIsNotNone(page.button(name), name)
        screenshot(self.program, bar, "bar.png")

        page.press("Fly")
        page.wait_text("Speed")
        open_panel = settled_geometry(self.program, 100)
        self.assertEqual(open_panel["WIDTH"], bar["WIDTH"])
        self.assertLessEqual(open_panel["HEIGHT"], 42 + 340)
        out = screenshot(self.program, open_panel, "bar-fly-panel.png")
        self.assertGreater(out.stat().st_size, 0)

        # Another panel's button switches straight to it.
        for button, text, name in (("Alarms & cooldowns", "Mute alarm sound", "bar-alarms-panel.png"),
                                   ("More", "Launch on system startup", "bar-menu-panel.png")):
            page.press(button)
            page.wait_text(text)
            screenshot(self.program, settled_geometry(self.program, 100), name)

        # Pressing the open panel's button closes it and the window returns to the bar.
        page.press("More")
        wait_until(lambda: self.program.geometry()["HEIGHT"] == bar["HEIGHT"], 15, "the window back at the bar's height")


if __name__ == "__main__":
    unittest.main(verbosity=2)
