"""An alarm asks for the player's attention where the desktop shows it: the
tray item's status is "NeedsAttention" (with an attention icon) while it
rings, and the bar's window is urgent while it rings and the player is in
another window; focusing the bar or the alarm ending clears it."""

import json
import subprocess
import time
import unittest
import urllib.request

from harness import SERVER_URL, Player, bar_window_id, stored_token, wait_until

# A normal window for the player to be in instead of the bar.
ELSEWHERE = """
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="elsewhere")
w.set_default_size(300, 120)
w.show_all()
Gtk.main()
"""


def urgent(wid):
    """Whether the window manager sees the window asking for attention."""
    hints = subprocess.run(["xprop", "-id", wid, "WM_HINTS", "_NET_WM_STATE"], capture_output=True, text=True).stdout
    return "urgency hint bit is set" in hints or "_NET_WM_STATE_DEMANDS_ATTENTION" in hints


def activate(wid):
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)


class AlarmAttention(unittest.TestCase):
    def setUp(self):
        self.player = Player()
        self.addCleanup(self.player.close)
        self.page = self.player.page
        self.fakes = self.player.fakes
        self.player.start_program()
        self.player.sign_in()
        wait_until(lambda: self.page.button("Fly"), 20, "the main bar")
        self.bar = wait_until(bar_window_id, 10, "the bar window")

    def save_alarm(self, label, in_seconds):
        """An alarm set on the backend, as the alarms panel sets one."""
        now = int(time.time() * 1000)
        record = {"id": 4242, "key": "gas", "label": label, "fireAt": now + in_seconds * 1000,
                  "endsAtMs": now + in_seconds * 1000, "leadMinutes": 0, "mode": "native", "createdAt": now}
        request = urllib.request.Request(SERVER_URL + "/desktop/alarms", data=json.dumps(record).encode(),
                                         method="PUT", headers={"content-type": "application/json",
                                                                "authorization": "Bearer " + stored_token()})
        urllib.request.urlopen(request, timeout=5).read()

    def test_ringing_marks_the_tray_item_and_the_window_until_it_ends(self):
        self.assertEqual(self.fakes.tray_property("Status"), "Active")
        self.assertGreater(len(self.fakes.tray_property("AttentionIconPixmap")), 0)
        self.assertFalse(urgent(self.bar))

        elsewhere = subprocess.Popen(["/usr/bin/python3", "-c", ELSEWHERE])
        self.addCleanup(lambda: (elsewhere.kill(), elsewhere.wait()))
        other = wait_until(lambda: (subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^elsewhere$"],
                                                   capture_output=True, text=True).stdout.split() or [None])[0],
                           10, "the other window")

        self.save_alarm("Gas Cooldown", 3)
        wait_until(lambda: self.page.button("Dismiss"), 30, "the alarm to ring")
        wait_until(lambda: self.fakes.tray_property("Status") == "NeedsAttention", 5, "the tray item's status")

        # Ringing, the player in another window: urgent. Back in the bar: not.
        for where, expect in ((other, True), (self.bar, False), (other, True)):
            with self.subTest(active="bar" if where == self.bar else "other window"):
                activate(where)
                self.assertTrue(wait_until(lambda: urgent(self.bar) == expect, 5, f"urgency {expect}"))

        # Dismissed from the bar (without focusing it): both marks go.
        self.page.press("Dismiss")
        wait_until(lambda: self.fakes.tray_property("Status") == "Active", 5, "the tray item's status")
        self.assertTrue(wait_until(lambda: not urgent(self.bar), 5, "the urgency to clear"))


if __name__ == "__main__":
    unittest.main()
