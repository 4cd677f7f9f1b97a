#!/usr/bin/python3
"""The program as the .deb installed it, started in a private desktop session
(tests/support/desktop-session.sh --wm --home): its bar shows, its tray item
registers, and the window, the tray item and the installed desktop entry all
carry the one application identifier. Quit through the tray ends it with 0.

    test_installed_program.py /usr/games/nebulark-companion IDENTIFIER
"""
import subprocess
import sys
import unittest
from pathlib import Path

TESTS = Path(__file__).resolve().parents[1]
sys.path[:0] = [str(TESTS / "e2e"), str(TESTS / "support")]
from bar_windows import bar_window  # noqa: E402
from local_game import wait_until  # noqa: E402
from desktop_fakes import DesktopFakes  # noqa: E402

PROGRAM = IDENTIFIER = None


class InstalledProgram(unittest.TestCase):
    def setUp(self):
        self.fakes = DesktopFakes()
        self.program = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def tearDown(self):
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self.program.stderr.close()
        self.fakes.stop()

    def test_starts_with_bar_and_tray_item_under_one_identifier(self):
        window = wait_until(bar_window, 30, or_last=True)
        self.assertTrue(window, "the bar did not show")
        self.assertTrue(wait_until(self.fakes.tray_item, 20, or_last=True), "the tray item did not register")

        wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True).stdout
        self.assertIn(f'"{IDENTIFIER}", "{IDENTIFIER}"', wm_class)
        self.assertEqual(self.fakes.tray_property("Id"), IDENTIFIER)
        entry = Path(f"/usr/share/applications/{IDENTIFIER}.desktop").read_text()
        self.assertIn(f"Icon={IDENTIFIER}\n", entry)
        self.assertIn(f"StartupWMClass={IDENTIFIER}\n", entry)

        self.fakes.tray_menu_click("Quit")
        self.assertEqual(self.program.wait(15), 0, self.program.stderr.read().decode())


if __name__ == "__main__":
    PROGRAM, IDENTIFIER = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
