#!/usr/bin/python3
"""The real program in a private desktop session: the bar window as it starts,
its size limits, a close request that only hides it, and a build whose
compiled-in version does not parse.

    test_main_window.py <nebulark-companion> <nebulark-companion-badversion>

Runs under tests/support/desktop-session.sh --wm --home.
"""
import os
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from local_game import wait_until  # noqa: E402

PROGRAM, BAD_VERSION_PROGRAM = sys.argv[1], sys.argv[2]
TITLE = "Nebulark Companion"


def run(*cmd):
    return subprocess.run(cmd, capture_output=True, text=True).stdout


def visible_window():
    ids = run("xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$").split()
    return ids[0] if ids else None


def geometry(wid):
    info = run("xwininfo", "-id", wid)
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return int(fields["Width"]), int(fields["Height"])


def settled_geometry(wid, quiet=1.0, timeout=20.0):
    """The size once it has stopped changing for `quiet` seconds (the page
    fits the window to its content once it has loaded)."""
    deadline = time.monotonic() + timeout
    last, since = geometry(wid), time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.1)
        now = geometry(wid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return now
    raise AssertionError("the window size did not settle")


class RunningProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.proc = subprocess.Popen([PROGRAM], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            cls.wid = wait_until(visible_window, what="the bar window")
        except AssertionError:
            cls.proc.kill()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.proc.kill()
        cls.proc.wait()

    def test_1_starts_as_the_bar(self):
        self.assertEqual(geometry(self.wid), (400, 40))
        self.assertIn(f'WM_NAME(STRING) = "{TITLE}"', run("xprop", "-id", self.wid, "WM_NAME"))
        # _MOTIF_WM_HINTS: flags, functions, decorations (0 = none), ...
        hints = run("xprop", "-id", self.wid, "_MOTIF_WM_HINTS").split("=")[1].split(",")
        self.assertEqual(int(hints[2].strip(), 0), 0)
        state = wait_until(lambda: "_NET_WM_STATE_ABOVE" in run("xprop", "-id", self.wid, "_NET_WM_STATE"),
                         what="keep-above state")
        self.assertTrue(state)
        # An RGBA visual, so only what the page paints shows.
        self.assertIn("Depth: 32", run("xwininfo", "-id", self.wid))

    def test_1_window_icon_is_a_list_of_sizes(self):
        # xprop draws each icon of the list; the desktop picks the size it shows.
        icons = run("xprop", "-id", self.wid, "_NET_WM_ICON")
        sizes = [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icons)]
        self.assertEqual(sorted(sizes), [(32, 32), (48, 48), (64, 64), (128, 128)])

    def test_2_width_stays_400_and_height_at_least_40(self):
        hints = run("xprop", "-id", self.wid, "WM_NORMAL_HINTS")
        self.assertIn("minimum size: 400 by 40", hints)
        self.assertRegex(hints, r"maximum size: 400 by \d+")
        settled_geometry(self.wid)
        # The page fits the height to its content again after any resize, so
        # watch every size the window takes rather than only the last one.
        for width, height in [(600, 20), (250, 10), (900, 600)]:
            run("xdotool", "windowsize", self.wid, str(width), str(height))
            deadline = time.monotonic() + 1.0
            while time.monotonic() < deadline:
                w, h = geometry(self.wid)
                self.assertEqual(w, 400, f"after asking for {width}x{height}")
                self.assertGreaterEqual(h, 40, f"after asking for {width}x{height}")
                time.sleep(0.05)

    def test_3_close_request_hides_and_the_process_lives_on(self):
        run("wmctrl", "-c", TITLE)  # the window manager sends WM_DELETE_WINDOW
        wait_until(lambda: visible_window() is None, what="the window to hide")
        time.sleep(1.0)
        self.assertIsNone(self.proc.poll(), "the program ended on a close request")
        self.assertIn("IsUnMapped", run("xwininfo", "-id", self.wid))


class BadVersion(unittest.TestCase):
    def check_exits_before_any_window(self, env):
        result = subprocess.run([BAD_VERSION_PROGRAM], capture_output=True, text=True, timeout=30,
                                env=env)
        self.assertEqual(result.returncode, 101, result.stderr)
        lines = result.stderr.strip().splitlines()
        self.assertEqual(len(lines), 2, result.stderr)
        self.assertIn("0.2", lines[0])  # the failure's own report
        self.assertEqual(lines[1], "the generated application context failed during creation")

    def test_exits_101_with_the_context_line(self):
        self.check_exits_before_any_window(os.environ)

    def test_ends_before_touching_the_display(self):
        # Without a display the good build fails at its first window; the bad
        # one must not get that far.
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        self.check_exits_before_any_window(env)
        good = subprocess.run([PROGRAM], capture_output=True, text=True, timeout=30, env=env)
        self.assertNotEqual(good.returncode, 0)
        self.assertNotIn("context failed", good.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
