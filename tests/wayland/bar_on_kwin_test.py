#!/usr/bin/python3
"""The bar on KWin (KDE Plasma's compositor), headless: a layer-shell surface
with layer-shell version 3. KWin sends no relative motion for absolute
pointers (tablets, touch screens, virtual machines, remote desktops; here its
fake input), so the drag must follow the pointer's positions on the bar. Two
drags, the second from where the first left the bar; where it ends is read
from the position the program saves when it quits.

    compositor-session.sh --kwin -- bar_on_kwin_test.py PROGRAM IDENTIFIER
"""
import json
import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from wayland_pointer import KWinFakePointer  # noqa: E402

PROGRAM = IDENTIFIER = None
BAR_WIDTH = 400
# Time for the program to start and show its page; there is no picture of the
# output to wait on here.
START_SECONDS = 12


class BarOnKWin(unittest.TestCase):
    def test_an_absolute_pointer_drags_the_bar(self):
        state_file = Path(os.environ["XDG_CONFIG_HOME"]) / IDENTIFIER / ".window-state.json"
        program = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            time.sleep(START_SECONDS)
            self.assertIsNone(program.poll(), "the program ended")
            # With nothing saved the bar sits in the output's top-left corner.
            place = (0, 0)
            for dx, dy in ((300, 200), (250, -120)):
                with KWinFakePointer() as pointer:
                    # Onto the bar's title first: KWin reports a press at the
                    # place of the last motion it sent.
                    start = (place[0] + BAR_WIDTH // 2, place[1] + 20)
                    pointer.move_to(start[0] - 5, start[1])
                    time.sleep(0.2)
                    pointer.drag(start, (start[0] + dx, start[1] + dy))
                place = (place[0] + dx, place[1] + dy)
                time.sleep(1.0)
        finally:
            program.send_signal(signal.SIGTERM)
            status = program.wait(20)
            errors = program.stderr.read().decode()
        self.assertEqual(status, 0, errors)
        record = json.loads(state_file.read_text())["main"]
        self.assertEqual((record["x"], record["y"]), place)
        # Layer-shell version 3 has no on-demand keyboard: asking for it would
        # have left a warning (and no typing).
        self.assertNotIn("on-demand", errors)


if __name__ == "__main__":
    PROGRAM, IDENTIFIER = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
