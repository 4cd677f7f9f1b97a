"""A player signs in, plays a session against the local game server, and the
program keeps its state across restarts."""

import os
import signal
import unittest
from pathlib import Path

from harness import Player, stored_token, wait_until


class SignInAndRestart(unittest.TestCase):
    def setUp(self):
        self.player = Player()
        self.addCleanup(self.player.close)

    def test_sign_in_then_restart_starts_signed_in(self):
        page = self.player.page
        self.player.start_program()
        page.wait_text("Get your Companion Code")
        self.assertFalse(page.is_enabled("Sign in"))
        self.player.sign_in()
        # The bar replaces the connecting screen once the first state arrives.
        wait_until(lambda: page.button("Fly"), 20, "the main bar")
        self.assertTrue(stored_token())
        self.assertEqual(self.player.fakes.tray_tooltip().split(" · ")[0], "Ada")

        self.player.fakes.tray_menu_click("Quit")
        self.assertEqual(self.player.program.wait_exit(), 0)

        self.player.start_program()
        wait_until(lambda: page.button("Fly"), 20, "the main bar after a restart")
        self.assertFalse(page.shows("Get your Companion Code"))

    def test_termination_signal_quits_in_order(self):
        state_file = Path(os.environ["XDG_CONFIG_HOME"]) / "com.nebulark.companion" / ".window-state.json"
        if state_file.exists():
            state_file.unlink()
        program = self.player.start_program()
        program.process.send_signal(signal.SIGTERM)
        self.assertEqual(program.wait_exit(), 0)
        self.assertIn('"main"', state_file.read_text())

    def test_revoked_token_returns_to_sign_in(self):
        page = self.player.page
        self.player.start_program()
        self.player.sign_in("bea@example.com")
        wait_until(lambda: page.button("Fly"), 20, "the main bar")
        self.player.server.post("/dev/revoke", {"email": "bea@example.com"})
        page.wait_text("Get your Companion Code", 15)
        wait_until(lambda: stored_token() is None, 10, "the token to be removed")


if __name__ == "__main__":
    unittest.main()
