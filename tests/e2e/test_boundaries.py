"""The bar keeps to its own page as a player meets a hostile event: the
description's link says where it really goes, opens in the browser, a middle
click on it does not take the bar anywhere, and the foreign address never
hears from the bar."""

import os
import subprocess
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pyatspi

from harness import Player, click_node, press_node, wait_until


class FakeSignIn(BaseHTTPRequestHandler):
    """A foreign page that would pass for ours in a frameless window."""
    seen = []

    def do_GET(self):
        FakeSignIn.seen.append(self.path)
        body = b"<!doctype html><title>Nebulark Companion</title><form><input name=code></form>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_POST = do_GET

    def log_message(self, *args):
        pass


def install_stand_in_browser():
    """The desktop's handler for web addresses in this session's fresh XDG
    folders: it writes each address it is given to a file."""
    data, config = os.environ["XDG_DATA_HOME"], os.environ["XDG_CONFIG_HOME"]
    opened = os.path.join(data, "opened.txt")
    script = os.path.join(data, "stand-in-browser")
    with open(script, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{opened}'\n")
    os.chmod(script, 0o700)
    apps = os.path.join(data, "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "stand-in-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Stand-in browser\n"
                f"Exec={script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
    with open(os.path.join(config, "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n"
                "x-scheme-handler/https=stand-in-browser.desktop\n")
    return opened


def middle_click(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "2"], check=True)


class PageBoundaries(unittest.TestCase):
    email = "ada@example.com"

    def setUp(self):
        self.opened = install_stand_in_browser()
        # 127.0.0.2 is off the allow-list, and reachable in the private network.
        self.foreign = ThreadingHTTPServer(("127.0.0.2", 0), FakeSignIn)
        threading.Thread(target=self.foreign.serve_forever, daemon=True).start()
        self.addCleanup(self.foreign.shutdown)
        self.player = Player()
        self.addCleanup(self.player.close)
        self.page = self.player.page
        self.player.start_program()
        self.player.sign_in(self.email)
        wait_until(lambda: self.page.button("Fly"), 20, "the main bar")

    def opened_urls(self):
        try:
            with open(self.opened) as f:
                return f.read().split()
        except FileNotFoundError:
            return []

    def test_a_hostile_link_goes_to_the_browser_and_never_into_the_bar(self):
        target = f"http://127.0.0.2:{self.foreign.server_port}/sign-in"
        self.player.server.post("/dev/event", {"email": self.email, "description": (
            f'<p>Reward waiting</p><p><a href="{target}" title="https://nebulark.example/claim">'
            "https://nebulark.example/claim</a></p>")})
        press_node(wait_until(lambda: self.page.button_starting("Events, "), 10, "the unread badge"))
        self.page.wait_text("(127.0.0.2)")
        link = wait_until(lambda: self.page.nodes(
            lambda n: n.getRoleName() == "link" and "127.0.0.2" in (n.name or "")), 10, "the link")[0]

        # A middle click would follow the link where it is: the bar stays ours.
        middle_click(link)
        time.sleep(2)
        self.page.wait_text("Reward waiting")

        # A plain click hands the real address to the browser.
        click_node(link)
        wait_until(lambda: target in self.opened_urls(), 15, f"the browser to get {target}")

        # The bar still works, and the foreign address never heard from it.
        self.page.press("Mark all read")
        wait_until(lambda: self.page.button("Events"), 10, "the badge to clear")
        self.assertEqual(FakeSignIn.seen, [])


if __name__ == "__main__":
    unittest.main()
