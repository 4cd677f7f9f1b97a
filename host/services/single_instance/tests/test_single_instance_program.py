#!/usr/bin/python3
"""One running copy: the real program under a private X display, session bus
and window manager. Run inside tests/support/desktop-session.sh --wm --home.

    test_single_instance_program.py PATH_TO_NEBULARK_COMPANION IDENTIFIER
"""
import os
import socket
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parents[4] / "tests"
sys.path[:0] = [str(TESTS / "e2e"), str(TESTS / "support")]
from bar_windows import WINDOW_TITLE, bar_windows  # noqa: E402
from local_game import wait_until  # noqa: E402
from desktop_fakes import DesktopFakes  # noqa: E402

PROGRAM = IDENTIFIER = None


def bar_viewable():
    return len(bar_windows()) > 0


def active_window():
    return subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()


def socket_path():
    name = IDENTIFIER.replace("-", "_").replace(".", "_") + "_si.sock"
    return os.path.join(os.environ["XDG_RUNTIME_DIR"], name)


def is_listening(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        try:
            s.connect(path)
            return True
        except OSError:
            return False


class RunningCopy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fakes = DesktopFakes()  # one per process: it exports on the shared bus connection

    @classmethod
    def tearDownClass(cls):
        cls.fakes.stop()

    def setUp(self):
        self.first = None

    def tearDown(self):
        if self.first:
            if self.first.poll() is None:
                self.first.kill()
                self.first.wait()
            self.first.stderr.close()

    def start_first(self):
        self.fakes.items.clear()
        self.first = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.assertTrue(wait_until(bar_viewable, or_last=True), "the bar did not show")
        self.assertTrue(wait_until(self.fakes.tray_item, or_last=True), "the tray icon did not register")

    def quit_first(self):
        self.fakes.tray_menu_click("Quit")
        self.assertEqual(self.first.wait(15), 0)
        self.assertEqual(self.first.stderr.read(), "")

    def test_second_launch_shows_the_hidden_bar_and_exits(self):
        self.start_first()
        subprocess.run(["wmctrl", "-c", WINDOW_TITLE], check=True)  # closing only hides
        self.assertTrue(wait_until(lambda: not bar_viewable(), or_last=True), "the bar did not hide")

        second = subprocess.run([PROGRAM, "--ignored"], capture_output=True, text=True, timeout=20)
        self.assertEqual((second.returncode, second.stdout, second.stderr), (0, "", ""))
        self.assertTrue(wait_until(bar_viewable, or_last=True), "the first copy's bar did not show")
        self.assertTrue(wait_until(lambda: active_window() in bar_windows(), or_last=True),
                        f"the bar did not take focus (active {active_window()}, bar {bar_windows()})")
        self.assertEqual(len(bar_windows()), 1)
        self.assertIsNone(self.first.poll())

        self.quit_first()
        self.assertFalse(os.path.exists(socket_path()), "the socket outlived the program")

    def test_logout_while_starting_quits_cleanly(self):
        # SIGTERM as soon as the copy listens, while the bar is still being
        # built: it quits as from the tray, and its socket goes with it.
        self.first = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.assertTrue(wait_until(lambda: is_listening(socket_path()), interval=0.002, or_last=True))
        self.first.terminate()
        self.assertEqual(self.first.wait(15), 0)
        self.assertFalse(os.path.exists(socket_path()), "the socket outlived the program")

    def test_stale_socket_from_a_crash_is_replaced(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as stale:
            stale.bind(socket_path())  # bound, never listened on, left behind
        self.assertFalse(is_listening(socket_path()))

        self.start_first()
        self.assertTrue(wait_until(lambda: is_listening(socket_path()), or_last=True))
        self.quit_first()


class StartedTogether(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fakes = DesktopFakes()

    @classmethod
    def tearDownClass(cls):
        cls.fakes.stop()

    def test_two_copies_started_at_once_end_with_one_running(self):
        for stale in (False, True):
            with self.subTest(stale_socket=stale):
                if stale:
                    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as left_behind:
                        left_behind.bind(socket_path())
                copies = [subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                           text=True) for _ in range(2)]
                try:
                    self.assertTrue(wait_until(lambda: any(c.poll() is not None for c in copies), or_last=True),
                                    "neither copy handed over")
                    handed = [c for c in copies if c.poll() is not None]
                    running = [c for c in copies if c.poll() is None]
                    self.assertEqual((len(handed), len(running)), (1, 1))
                    self.assertEqual((handed[0].returncode, handed[0].stderr.read()), (0, ""))
                    self.assertTrue(wait_until(lambda: len(bar_windows()) == 1, or_last=True), "not one bar showing")
                    self.assertTrue(wait_until(lambda: is_listening(socket_path()), or_last=True))
                    self.assertIsNone(running[0].poll())
                finally:
                    for c in copies:
                        if c.poll() is None:
                            c.terminate()
                        c.wait(15)
                        c.stderr.close()
                self.assertTrue(wait_until(lambda: not os.path.exists(socket_path()), or_last=True))


class HandoffMessage(unittest.TestCase):
    """The second copy's side, against a listener that records what arrives."""

    def handoff_from(self, cwd):
        path = socket_path()
        if os.path.exists(path):
            os.unlink(path)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as listener:
            listener.bind(path)
            listener.listen(1)
            listener.settimeout(20)
            second = subprocess.Popen([PROGRAM, "--x"], cwd=cwd, stdout=subprocess.DEVNULL)
            connection, _ = listener.accept()
            message = b""
            with connection:
                while chunk := connection.recv(4096):
                    message += chunk
            self.assertEqual(second.wait(20), 0)
        os.unlink(path)
        return message

    def test_working_directory_is_sent_only_when_it_is_utf8(self):
        with tempfile.TemporaryDirectory() as base:
            for name, expected in [(b"caf\xc3\xa9 dir", None), (b"caf\xe9", b"")]:
                cwd = os.path.join(base.encode(), name)
                os.mkdir(cwd)
                with self.subTest(cwd=cwd):
                    message = self.handoff_from(cwd)
                    sent_cwd, args = message.split(b"\0\0", 1)
                    self.assertEqual(sent_cwd, cwd if expected is None else expected)
                    self.assertEqual(args, PROGRAM.encode() + b"\0--x")


if __name__ == "__main__":
    PROGRAM, IDENTIFIER = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
