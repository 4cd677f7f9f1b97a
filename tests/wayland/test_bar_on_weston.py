#!/usr/bin/python3
"""The bar on a compositor without layer-shell: the real program under
headless Weston with XWayland, with no setting, comes up as an X11 window on
Weston's X server (where keep-above and the position are asked of the window
manager), not as a plain Wayland window, and quits with its exit steps.
A picture of the output (weston-screenshooter) goes to the artifacts.

    compositor-session.sh --weston -- test_bar_on_weston.py PROGRAM IDENTIFIER ARTIFACTS_DIR
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from bar_windows import bar_window  # noqa: E402
from local_game import wait_until  # noqa: E402

PROGRAM = IDENTIFIER = ARTIFACTS = None
WORK = Path(os.environ.get("NB_SESSION_WORK", "/tmp"))


def x11(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True).stdout


def screenshot(target):
    """weston-screenshooter writes into its working folder under a dated name."""
    shots = WORK / "shots"
    shots.mkdir(exist_ok=True)
    for old in shots.iterdir():
        old.unlink()
    subprocess.run(["weston-screenshooter"], cwd=shots, check=True, timeout=20)
    shutil.copy(next(shots.iterdir()), target)


class BarOnWeston(unittest.TestCase):
    def test_comes_up_through_xwayland(self):
        state_file = Path(os.environ["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"
        program = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            window = wait_until(bar_window, 30, or_last=True)
            self.assertTrue(window, "no bar window on Weston's X server")
            self.assertIn(f'"{IDENTIFIER}", "{IDENTIFIER}"', x11("xprop", "-id", window, "WM_CLASS"))
            # Weston shows it: its X server made a Wayland surface for it.
            self.assertIn("IsViewable", x11("xwininfo", "-id", window))
            # The sign-in form has been painted once the page has grown the window.
            wait_until(lambda: "Height: 40\n" not in x11("xwininfo", "-id", window), 20, or_last=True)
            time.sleep(1.0)
            ARTIFACTS.mkdir(parents=True, exist_ok=True)
            screenshot(ARTIFACTS / "bar-on-weston.png")

            program.send_signal(signal.SIGTERM)
            self.assertEqual(program.wait(20), 0, program.stderr.read().decode())
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            program.stderr.close()
        # The exit steps ran: the position the window manager gave is kept.
        self.assertIn("main", json.loads(state_file.read_text()))


if __name__ == "__main__":
    PROGRAM, IDENTIFIER, ARTIFACTS = sys.argv.pop(1), sys.argv.pop(1), Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
