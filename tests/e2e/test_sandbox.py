"""The web process, which parses what the backend writes, runs in the
engine's sandbox: a mount namespace of its own in which the player's home
folder does not exist, while the page still signs in and plays."""

import os
import unittest
from pathlib import Path

from harness import Player, wait_until, web_processes


class WebProcessSandbox(unittest.TestCase):
    def setUp(self):
        self.player = Player()
        self.addCleanup(self.player.close)

    def test_web_process_cannot_see_the_home_folder(self):
        # The player's own files, and the program's settings beside them.
        private = [Path(os.environ["HOME"]) / "notes.txt",
                   Path(os.environ["XDG_CONFIG_HOME"]) / "notes.txt",
                   Path(os.environ["XDG_DATA_HOME"]) / "notes.txt"]
        for path in private:
            path.write_text("the player's own file\n")
        page = self.player.page
        program = self.player.start_program()
        self.player.sign_in()
        wait_until(lambda: page.button("Fly"), 20, "the main bar")

        pid = program.process.pid
        web = wait_until(lambda: web_processes(pid), 10, "the web process")
        own_mounts = os.readlink(f"/proc/{pid}/ns/mnt")
        for process in web:
            self.assertNotEqual(os.readlink(f"/proc/{process}/ns/mnt"), own_mounts,
                                "the web process shares the program's mounts")
            root = Path(f"/proc/{process}/root")
            self.assertTrue((root / "usr").is_dir(), "the web process's root is not readable here")
            for path in private:
                self.assertFalse((root / path.relative_to("/")).exists(), f"the web process sees {path}")

if __name__ == "__main__":
    unittest.main()
