#!/usr/bin/python3
"""The bar on a wlroots compositor: the real program under headless Sway,
as the unprivileged account of tests/support/compositor-session.sh, comes up
as a layer-shell surface with no setting. A drag with a (virtual) pointer
moves it, it reopens where it was left, and it stays above a normal window
opened after it; hidden from the tray and shown again (tray, second launch)
it comes back at the same place. Where it is comes from pictures of the output (grim).

    compositor-session.sh --sway -- test_bar_on_sway.py PROGRAM IDENTIFIER ARTIFACTS_DIR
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
from local_game import wait_until  # noqa: E402
from wayland_pointer import VirtualPointer  # noqa: E402

PROGRAM = IDENTIFIER = ARTIFACTS = None
WORK = Path(os.environ.get("NB_SESSION_WORK", "/tmp"))
RUN_AS = os.environ.get("NB_SESSION_RUN", "").split()
OUTPUT = (1280, 720)
BAR_WIDTH = 400

# A normal window in one solid colour, opened as the session's account.
NORMAL_WINDOW = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="cover")
area = Gtk.DrawingArea()
area.connect("draw", lambda _w, cr: (cr.set_source_rgb(0.1, 0.6, 0.2), cr.paint()))
w.add(area)
w.show_all()
Gtk.main()
"""


def as_session_user(*cmd):
    """The command as the session's account, with the session's folders."""
    env = [f"{k}={os.environ[k]}" for k in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                            "XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "DISPLAY",
                                            "DBUS_SESSION_BUS_ADDRESS")]
    return [*RUN_AS, "env", *env, *cmd]


def screenshot(path):
    subprocess.run(["grim", str(path)], check=True)
    return path


def painted_box(path):
    """(x, y, width, height) of what differs from the output's corner colour."""
    out = subprocess.run(["convert", str(path), "-fuzz", "4%", "-format", "%@", "info:"],
                         capture_output=True, text=True, check=True).stdout.strip()
    size, x, y = out.split("+")
    w, h = size.split("x")
    return int(x), int(y), int(w), int(h)


def corner_colour(path):
    return subprocess.run(["convert", str(path), "-format", "%[pixel:p{1279,719}]", "info:"],
                          capture_output=True, text=True, check=True).stdout.strip()


class BarOnSway(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The build folder need not be readable by the session's account.
        cls.program = WORK / "nebulark-companion"
        shutil.copy(PROGRAM, cls.program)
        os.chmod(cls.program, 0o755)
        cls.state_file = Path(os.environ["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"
        ARTIFACTS.mkdir(parents=True, exist_ok=True)

    def setUp(self):
        self.procs = []

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stderr.close()

    def spawn(self, *cmd):
        proc = subprocess.Popen(as_session_user(*cmd), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.procs.append(proc)
        return proc

    def bar_box(self, name):
        """The bar's box once it has been painted and has stopped changing."""
        last = {}

        def settled():
            box = painted_box(screenshot(WORK / name))
            steady = box if box == last.get("box") and box[2] == BAR_WIDTH else None
            last["box"] = box
            return steady

        box = wait_until(settled, 30, interval=0.3, or_last=True)
        self.assertTrue(box, f"no bar of width {BAR_WIDTH} on the output: {last.get('box')}")
        return box

    def quit(self, proc):
        # A termination signal runs the same exit steps as the tray's Quit.
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(20), 0, proc.stderr.read().decode())

    def test_a_bar_that_moves_stays_where_it_was_left_and_stays_on_top(self):
        self.assertFalse(self.state_file.exists())
        program = self.spawn(str(self.program))
        x, y, _, _ = self.bar_box("start.png")
        # No setting: with nothing saved the layer surface sits in the output's top-left corner.
        self.assertEqual((x, y), (0, 0))

        # Absolute pointer positions (as tablets, touch screens and virtual
        # machines give): a drag from the corner, then one that starts where
        # the bar was left, so its margins count too.
        moved = (x, y)
        for dx, dy, name in ((300, 200, "moved.png"), (250, -120, "moved-again.png")):
            with VirtualPointer(*OUTPUT) as pointer:
                start = (moved[0] + BAR_WIDTH // 2, moved[1] + 20)
                pointer.drag(start, (start[0] + dx, start[1] + dy))
            before = moved
            wait_until(lambda: painted_box(screenshot(WORK / name))[:2] != before[:2], 10, interval=0.3, or_last=True)
            moved = self.bar_box(name)
            self.assertLessEqual(abs(moved[0] - (before[0] + dx)), 3, (name, moved))
            self.assertLessEqual(abs(moved[1] - (before[1] + dy)), 3, (name, moved))
        self.quit(program)
        record = json.loads(self.state_file.read_text())["main"]
        self.assertEqual((record["x"], record["y"]), moved[:2])

        # Back where it was left, and above a normal window opened after it.
        program = self.spawn(str(self.program))
        self.assertEqual(self.bar_box("restarted.png")[:2], moved[:2])
        self.spawn("/usr/bin/python3", "-c", NORMAL_WINDOW)
        covered = WORK / "covered.png"
        self.assertTrue(wait_until(lambda: corner_colour(screenshot(covered)) != corner_colour(WORK / "restarted.png"),
                                   20, interval=0.3, or_last=True), "the normal window did not open")
        time.sleep(0.5)
        shutil.copy(screenshot(covered), ARTIFACTS / "bar-on-sway.png")
        self.assertEqual(painted_box(covered)[:3], (*moved[:2], BAR_WIDTH))
        self.quit(program)
        # The restore's own move is not a move of the player's.
        again = json.loads(self.state_file.read_text())["main"]
        self.assertEqual([again[k] for k in ("x", "y", "prev_x", "prev_y")],
                         [record[k] for k in ("x", "y", "prev_x", "prev_y")])

    def tray_click(self, program):
        """A tray host's left click on the program's item (no host needed)."""
        subprocess.run(as_session_user("gdbus", "call", "--session", "--dest",
                                       f"org.kde.StatusNotifierItem-{program.pid}-1", "--object-path",
                                       "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate",
                                       "0", "0"), check=True, capture_output=True, timeout=10)

    def test_b_hide_and_show_bring_the_bar_back_where_it_was(self):
        program = self.spawn(str(self.program))
        place = self.bar_box("before-hide.png")[:2]
        saved = json.loads(self.state_file.read_text())["main"]
        empty = corner_colour(WORK / "before-hide.png")

        def second_launch():
            self.assertEqual(self.spawn(str(self.program)).wait(20), 0)

        for show_how, show in [("tray click", lambda: self.tray_click(program)),
                               ("second launch", second_launch)]:
            with self.subTest(show=show_how):
                self.tray_click(program)
                gone = WORK / "hidden.png"
                self.assertTrue(wait_until(lambda: painted_box(screenshot(gone))[2] != BAR_WIDTH, 10,
                                           interval=0.3, or_last=True),
                                "a tray click did not hide the bar")
                self.assertEqual(corner_colour(gone), empty)
                show()
                self.assertEqual(self.bar_box("shown.png")[:2], place, f"shown by {show_how}")
        self.quit(program)
        again = json.loads(self.state_file.read_text())["main"]
        self.assertEqual([again[k] for k in ("x", "y", "prev_x", "prev_y")],
                         [saved[k] for k in ("x", "y", "prev_x", "prev_y")])


if __name__ == "__main__":
    PROGRAM, IDENTIFIER, ARTIFACTS = sys.argv.pop(1), sys.argv.pop(1), Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
