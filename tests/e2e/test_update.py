"""Self-update: the game server offers a newer signed build made by
`make package`; the program installs it at start behind the updating screen
and starts again from its new application directory."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import EXECUTABLE, REPO, Player, wait_until

BUILD = Path(os.environ.get("NB_BUILD_DIR", REPO / "build"))


class UpdateAtStart(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="nb-update-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

        subprocess.run(["bash", str(REPO / "scripts" / "package.sh"), str(BUILD)], check=True,
                       stdout=subprocess.DEVNULL)
        dist = BUILD / "dist"
        manifest = json.loads((dist / "manifest.json").read_text())
        archive = next(dist.glob("nebulark-companion-*-linux-x86_64.tar.gz"))
        self.updates = self.work / "updates"
        self.updates.mkdir()
        shutil.copy(archive, self.updates)
        # The same build, signed and offered as the next version: the signed
        # trusted comment must name the version the manifest offers.
        copy = self.updates / archive.name
        key = os.environ.get("NB_MINISIGN_SECRET_KEY") or str(BUILD / "dev-signing-key" / "minisign.key")
        subprocess.run(["minisign", "-S", "-s", key, "-m", str(copy), "-x", str(copy) + ".sig",
                        "-t", "nebulark-companion 0.2.1 linux-x86_64"], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        entry = manifest["platforms"]["linux-x86_64-appdir"]
        entry["signature"] = base64.b64encode(Path(str(copy) + ".sig").read_bytes()).decode()
        manifest["version"] = "0.2.1"
        manifest["notes"] = "Faster engines."
        (self.updates / "manifest.json").write_text(json.dumps(manifest))

        # The installed program: an application directory without the icons the
        # release carries, so the test can tell the two apart.
        self.app_dir = self.work / "Nebulark Companion"
        self.app_dir.mkdir()
        shutil.copy(EXECUTABLE, self.app_dir / "nebulark-companion")
        (self.app_dir / ".nebulark-appdir").write_text("Nebulark Companion application directory\n")

        self.player = Player(updates=self.updates, archive_pause_ms=60)
        self.addCleanup(self.player.close)

    def test_update_found_at_start_installs_and_restarts(self):
        page = self.player.page
        program = self.player.start_program(executable=str(self.app_dir / "nebulark-companion"))
        page.wait_text("Updating to v0.2.1…", 20)
        # Once installed, the new copy must find nothing newer.
        (self.updates / "manifest.json").unlink()

        wait_until(lambda: (self.app_dir / "icons").is_dir(), 60, "the new application directory")
        exe = Path(f"/proc/{program.process.pid}/exe")
        wait_until(lambda: os.readlink(exe) == str(self.app_dir / "nebulark-companion"), 30,
                   "the program to run from the new directory")
        page.wait_text("Get your Companion Code", 30)
        self.assertIsNone(program.process.poll())
        self.assertFalse(page.shows("Updating"))


    def test_package_names_the_update_prompt(self):
        # pkexec's prompt for the helper of a system-wide application directory.
        deb = next((BUILD / "dist").glob("nebulark-companion_*.deb"))
        policy = subprocess.run(
            ["dpkg-deb", "--fsys-tarfile", str(deb)], check=True, capture_output=True).stdout
        listing = subprocess.run(["tar", "-tf", "-"], input=policy, check=True,
                                 capture_output=True).stdout.decode()
        name = next(n for n in listing.splitlines()
                    if n.startswith("./usr/share/polkit-1/actions/") and n.endswith(".policy"))
        text = subprocess.run(["tar", "-xOf", "-", name], input=policy, check=True,
                              capture_output=True).stdout.decode()
        self.assertIn("Nebulark Companion", text)
        self.assertIn("<allow_active>auth_admin</allow_active>", text)
        self.assertIn("/nebulark-update-helper</annotate>", text)


if __name__ == "__main__":
    unittest.main()
