"""A web process that ends under the bar, as a crash would end it, is
replaced: the page loads again in a new one and comes back signed in, and
the program itself keeps running."""

import os
import signal
import unittest

from harness import Player, wait_until, web_processes


class WebProcessEnds(unittest.TestCase):
    def setUp(self):
        self.player = Player()
        self.addCleanup(self.player.close)

    def test_the_bar_comes_back_after_its_web_process_is_killed(self):
        page = self.player.page
        program = self.player.start_program()
        self.player.sign_in()
        wait_until(lambda: page.button("Fly"), 20, "the main bar")
        pid = program.process.pid

        # Twice within the minute: a second end is restarted too.
        for _ in range(2):
            ended = set(wait_until(lambda: web_processes(pid), 10, "the web process"))
            for process in ended:
                os.kill(process, signal.SIGKILL)
            wait_until(lambda: web_processes(pid) and not ended & set(web_processes(pid)), 20,
                       "a new web process")
            wait_until(lambda: page.button("Fly"), 30, "the main bar, signed in, in the new web process")
            self.assertIsNone(program.process.poll(), "the program ended with its web process")


if __name__ == "__main__":
    unittest.main()
