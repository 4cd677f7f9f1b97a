"""A release build over TLS: its backend and web site at
https://localhost:47443 (not the default port), the local game server behind
nginx terminating TLS, with a certificate chain the system trusts as a
player's system does (tests/support/test-ca.sh). Signing in, the refresh,
the live channel over wss, a signed update, the three certificate failures,
and a proxy that refuses the tunnel.

Run inside tests/support/test-ca.sh and desktop-session.sh --private-net
--wm --keyring --a11y, with NB_RELEASE_TLS_DIR naming the release build."""

import base64
import json
import os
import re
import select
import shutil
import signal
import socket
import socketserver
import subprocess
import tarfile
import tempfile
import threading
import time
import unittest
import urllib.request
from pathlib import Path

from harness import REPO, SERVER_URL, Player, stored_token, wait_until

RELEASE = Path(os.environ["NB_RELEASE_TLS_DIR"])
TLS = Path(os.environ["NB_TLS_DIR"])
EXECUTABLE = RELEASE / "nebulark-companion"
TLS_PORT = 47443

NGINX_CONF = """
worker_processes 1;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log;
{user}
# A reload must also end the live channel's connection, so that the next one
# meets the new certificate.
worker_shutdown_timeout 1s;
events {{ worker_connections 64; }}
http {{
  access_log off;
  client_body_temp_path {work}/body;
  proxy_temp_path {work}/proxy;
  fastcgi_temp_path {work}/fastcgi;
  uwsgi_temp_path {work}/uwsgi;
  scgi_temp_path {work}/scgi;
  map $http_upgrade $connection_upgrade {{ default upgrade; "" close; }}
  server {{
    listen 127.0.0.1:{port} ssl;
    server_name localhost;
    ssl_certificate {work}/current.pem;
    ssl_certificate_key {work}/current.key;
    # Every connection meets the certificate served now: a resumed session
    # would skip it.
    ssl_session_tickets off;
    ssl_session_cache off;
    location / {{
      proxy_pass http://127.0.0.1:47800;
      proxy_http_version 1.1;
      proxy_set_header Host $host;
      proxy_set_header Upgrade $http_upgrade;
      proxy_set_header Connection $connection_upgrade;
      proxy_read_timeout 1h;
    }}
  }}
}}
"""


class TlsEndpoint:
    """nginx in front of the game server, serving one of NB_TLS_DIR's
    certificates; `serve` swaps it (new connections meet the new one)."""

    def __init__(self, work, certificate="good"):
        self.work = work
        self._install(certificate)
        user = "user root;" if os.getuid() == 0 else ""
        conf = work / "nginx.conf"
        conf.write_text(NGINX_CONF.format(work=work, port=TLS_PORT, user=user))
        log = open(work / "nginx.log", "w")
        self.process = subprocess.Popen(["nginx", "-e", str(work / "nginx.log"), "-c", str(conf), "-g", "daemon off;"],
                                        stdout=log, stderr=log)
        log.close()
        try:
            wait_until(self._listening, 10, "nginx")
        except AssertionError:
            raise AssertionError("nginx did not start: " + (work / "nginx.log").read_text())

    def _install(self, certificate):
        for suffix in ("pem", "key"):
            shutil.copy(TLS / f"{certificate}.{suffix}", self.work / f"current.{suffix}")

    def _listening(self):
        try:
            socket.create_connection(("127.0.0.1", TLS_PORT), 1).close()
            return True
        except OSError:
            return False

    def serve(self, certificate):
        self._install(certificate)
        self.process.send_signal(signal.SIGHUP)
        time.sleep(1.5)  # the old worker's connections end

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class RefusingProxy:
    """An http proxy on loopback for CONNECT only: it opens the tunnel, or
    answers with `refusal` (a status) and a body of its own. A change of mind
    closes every tunnel it holds, so the next request asks again."""

    BODY = "<html>SECRET-PROXY-PAGE {}</html>"

    def __init__(self):
        self.refusal = None
        self.connects = []
        self._tunnels = set()
        self._lock = threading.Lock()
        proxy = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                proxy._handle(self.request)

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.port = self.server.server_address[1]

    def refuse(self, status):
        with self._lock:
            self.refusal = status
            tunnels, self._tunnels = self._tunnels, set()
        for s in tunnels:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def _handle(self, client):
        head = b""
        while b"\r\n\r\n" not in head:
            data = client.recv(4096)
            if not data:
                return
            head += data
        line = head.split(b"\r\n", 1)[0].decode("latin-1")
        with self._lock:
            self.connects.append(head.decode("latin-1"))
            refusal = self.refusal
        if not line.startswith("CONNECT "):
            client.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        if refusal:
            body = self.BODY.format(refusal).encode()
            client.sendall(f"HTTP/1.1 {refusal} Refused\r\nContent-Type: text/html\r\n"
                           f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n".encode() + body)
            return
        host, port = line.split()[1].rsplit(":", 1)
        upstream = socket.create_connection(("127.0.0.1" if host == "localhost" else host, int(port)), 5)
        with self._lock:
            self._tunnels.update((client, upstream))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        sockets = [client, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 60)
                if not readable:
                    break
                for s in readable:
                    data = s.recv(65536)
                    if not data:
                        return
                    (upstream if s is client else client).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()

    def stop(self):
        self.refuse(None)
        self.server.shutdown()
        self.server.server_close()


def backend_requests():
    """How many /desktop requests reached the game server."""
    return json.loads(urllib.request.urlopen(SERVER_URL + "/dev/requests", timeout=5).read())["desktop"]


class ReleaseOverTls(unittest.TestCase):
    def setUp(self):
        self.work = Path(tempfile.mkdtemp(prefix="nb-tls-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def start(self, certificate="good", updates=None, env=None, executable=EXECUTABLE):
        self.player = Player(updates=updates)
        self.addCleanup(self.player.close)
        self.tls = TlsEndpoint(self.work, certificate)
        self.addCleanup(self.tls.stop)
        self.page = self.player.page
        self.player.start_program(executable=str(executable), env=env)
        self.page.wait_text("Get your Companion Code", 30)

    def wait_bar(self):
        wait_until(lambda: self.page.button("Fly"), 30, "the main bar")

    def wait_text(self, text, timeout=20):
        try:
            self.page.wait_text(text, timeout)
        except AssertionError as failure:
            raise AssertionError(f"{failure}; the page shows {self.page.text()!r}") from None

    def open_panel(self):
        # The bar shows the error banner above its open panel.
        self.page.press("More")
        wait_until(lambda: self.page.button("Log out"), 10, "the menu panel")

    def test_sign_in_refresh_live_channel_and_certificate_failures(self):
        self.start("untrusted")
        # A certificate of an issuer the system does not trust: nothing is sent.
        self.player.sign_in()
        self.wait_text("The certificate of localhost is not trusted")
        self.assertEqual(backend_requests(), 0)
        self.assertIsNone(stored_token())

        self.tls.serve("good")
        self.page.press("Sign in")
        self.wait_bar()
        wait_until(lambda: self.page.nodes(lambda n: n.name == "Live"), 30, "the live channel over wss")
        self.player.server.post("/dev/gold", {"email": "ada@example.com", "amount": 250})
        wait_until(lambda: self.page.button("1,450g"), 15, "the gold the game server pushed")
        token = stored_token()
        self.assertIsNotNone(token)
        self.open_panel()

        for certificate, message in (("expired", "The certificate of localhost has expired"),
                                     ("wrong-name", "The certificate of localhost is for another name")):
            with self.subTest(certificate=certificate):
                self.tls.serve(certificate)
                self.wait_text(message)
                self.assertEqual(stored_token(), token)

        # Good again: the bar recovers by itself.
        self.tls.serve("good")
        wait_until(lambda: not re.search("The certificate of", self.page.text()), 20, "the banner to go")
        self.wait_bar()
        self.assertEqual(stored_token(), token)

    def test_proxy_refusing_the_tunnel_keeps_the_session(self):
        proxy = RefusingProxy()
        self.addCleanup(proxy.stop)
        self.start(env={"https_proxy": f"http://user:wrong@127.0.0.1:{proxy.port}"})
        self.player.sign_in()
        self.wait_bar()
        self.assertTrue(any(c.startswith("CONNECT localhost:47443 ") for c in proxy.connects), proxy.connects)
        token = stored_token()
        self.assertIsNotNone(token)
        self.open_panel()

        for status in (401, 403, 407):
            with self.subTest(status=status):
                proxy.refuse(status)
                self.wait_text(f"The proxy refused the connection ({status})")
                text = self.page.text()
                self.assertNotIn("SECRET-PROXY-PAGE", text)
                self.assertNotIn("Get your Companion Code", text)
                self.assertEqual(stored_token(), token)

        proxy.refuse(None)
        wait_until(lambda: "The proxy refused" not in self.page.text(), 20, "the banner to go")
        self.assertEqual(stored_token(), token)

    def test_signed_update_over_tls(self):
        # The installed program: an application directory without icons; the
        # update (the same build, offered as 0.2.1 and signed with the build's
        # own key) brings them.
        app_dir = self.work / "Nebulark Companion"
        app_dir.mkdir()
        shutil.copy(EXECUTABLE, app_dir / "nebulark-companion")
        marker = "Nebulark Companion application directory\n"
        (app_dir / ".nebulark-appdir").write_text(marker)

        updates = self.work / "updates"
        updates.mkdir()
        name = "nebulark-companion-0.2.1-linux-x86_64"
        archive = updates / f"{name}.tar.gz"
        stripped = self.work / "nebulark-companion"
        subprocess.run(["strip", "-o", str(stripped), str(EXECUTABLE)], check=True)
        with tarfile.open(archive, "w:gz") as tar:
            tar.add(stripped, f"{name}/nebulark-companion")
            tar.add(REPO / "icons", f"{name}/icons")
            marker_file = self.work / "marker"
            marker_file.write_text(marker)
            tar.add(marker_file, f"{name}/.nebulark-appdir")
        subprocess.run(["minisign", "-S", "-s", str(RELEASE / "update-key" / "minisign.key"), "-m", str(archive),
                        "-x", f"{archive}.sig", "-t", "nebulark-companion 0.2.1 linux-x86_64"], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        signature = base64.b64encode(Path(f"{archive}.sig").read_bytes()).decode()
        (updates / "manifest.json").write_text(json.dumps({
            "version": "0.2.1", "notes": "Over TLS.", "pub_date": "2027-01-04T12:00:00Z",
            "platforms": {"linux-x86_64-appdir": {
                "url": f"https://localhost:{TLS_PORT}/updates/{archive.name}", "signature": signature}},
        }))

        # The archive goes out slowly, so the updating screen stays a while.
        self.player = Player(updates=updates, archive_pause_ms=60)
        self.addCleanup(self.player.close)
        self.tls = TlsEndpoint(self.work)
        self.addCleanup(self.tls.stop)
        page = self.player.page
        program = self.player.start_program(executable=str(app_dir / "nebulark-companion"))
        page.wait_text("Updating to v0.2.1…", 30)
        (updates / "manifest.json").unlink()  # the new copy finds nothing newer
        wait_until(lambda: (app_dir / "icons").is_dir(), 60, "the new application directory")
        exe = Path(f"/proc/{program.process.pid}/exe")
        wait_until(lambda: os.readlink(exe) == str(app_dir / "nebulark-companion"), 30,
                   "the program to run from the new directory")
        page.wait_text("Get your Companion Code", 60)
        self.assertIsNone(program.process.poll())


if __name__ == "__main__":
    unittest.main()
