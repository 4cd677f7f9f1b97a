#!/usr/bin/python3
"""The bar reopens where it was left: the real program under a private X
display, session bus and window manager, moved, quit through the tray menu
and started again. Run inside tests/support/desktop-session.sh --wm --home.

    test_window_state_program.py PATH_TO_NEBULARK_COMPANION IDENTIFIER
"""
import json
import os
import subprocess
import sys
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parents[4] / "tests"
sys.path[:0] = [str(TESTS / "e2e"), str(TESTS / "support")]
from bar_windows import bar_window  # noqa: E402
from local_game import wait_until  # noqa: E402
from desktop_fakes import DesktopFakes  # noqa: E402

PROGRAM = IDENTIFIER = None


def bar_position():
    window = bar_window()
    if not window:
        return None
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return int(values["X"]), int(values["Y"])


class WindowPosition(unittest.TestCase):
    def setUp(self):
        self.fakes = DesktopFakes()
        self.state_file = Path(os.environ["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"
        self.program = None

    def tearDown(self):
        if self.program and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.fakes.stop()

    def start(self):
        self.fakes.items.clear()
        self.program = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL)
        self.assertTrue(wait_until(bar_window, or_last=True), "the bar did not show")
        self.assertTrue(wait_until(self.fakes.tray_item, or_last=True), "the tray icon did not register")

    def quit(self):
        self.fakes.tray_menu_click("Quit")
        self.assertEqual(self.program.wait(15), 0)

    def test_position_survives_quit_and_restart(self):
        self.assertFalse(self.state_file.exists())
        self.start()
        subprocess.run(["xdotool", "windowmove", bar_window(), "300", "200"], check=True)
        self.assertEqual(wait_until(lambda: bar_position() == (300, 200), or_last=True) and bar_position(), (300, 200))
        self.quit()

        saved = json.loads(self.state_file.read_text())
        self.assertEqual(list(saved), ["main"])
        record = saved["main"]
        self.assertEqual(list(record), ["width", "height", "x", "y", "prev_x", "prev_y",
                                        "maximized", "visible", "decorated", "fullscreen"])
        self.assertEqual((record["x"], record["y"], record["width"], record["height"]), (300, 200, 0, 0))

        self.start()
        self.assertTrue(wait_until(lambda: bar_position() == (300, 200), or_last=True),
                        f"the bar reopened at {bar_position()}")
        self.quit()
        again = json.loads(self.state_file.read_text())["main"]
        # The restore's own move is not a move of the player's.
        self.assertEqual((again["x"], again["y"], again["prev_x"], again["prev_y"]),
                         (300, 200, record["prev_x"], record["prev_y"]))


if __name__ == "__main__":
    PROGRAM, IDENTIFIER = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
