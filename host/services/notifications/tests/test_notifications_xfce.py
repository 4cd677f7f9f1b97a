"""Notifications on a real notification server: xfce4-notifyd in an XFCE
session shows what the page's options ask for as a window on the screen.

Run inside tests/support/real-desktop-session.sh --xfce; argv[1] is
notification_send."""

import json
import subprocess
import sys
import time
import unittest

SEND = sys.argv[1]


def notification_windows():
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "xfce4-notifyd"],
                         capture_output=True, text=True).stdout
    return out.split()


class OnXfce(unittest.TestCase):
    def test_a_notification_shows_on_the_screen(self):
        before = notification_windows()
        out = subprocess.run([SEND, "show_notification",
                              json.dumps({"options": {"title": "Docked", "body": "Arrived at Vesta Station"}})],
                             capture_output=True, text=True, timeout=20)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(json.loads(out.stdout), {"ok": None})
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and len(notification_windows()) <= len(before):
            time.sleep(0.1)
        self.assertGreater(len(notification_windows()), len(before), "xfce4-notifyd showed nothing")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
