"""The local game server (devserver/) and a player signed in to it, the one
way the end-to-end tests and the benchmarks start the game and sign in; and
the one polling helper they wait with.

The development build talks to one fixed loopback address, so whatever runs
the server runs in a network namespace of its own (desktop-session.sh
--private-net) or one at a time."""

import json
import os
import re
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
# The development build's backend (NB_BACKEND_URL in CMakeLists.txt).
PORT = 47800
SERVER_URL = f"http://127.0.0.1:{PORT}"
IDENTIFIER = "com.nebulark.companion"
START_TIMEOUT = 30.0


def wait_until(check, timeout=20.0, what="condition", *, interval=0.1, or_last=False):
    """Polls `check` until it gives a true value, and gives that value. An
    exception from `check` counts as not yet (what it reads changes under
    it). When time runs out it raises AssertionError naming `what` (a text,
    or a function that gives it then), or, with `or_last`, gives what one
    last call of `check` gives."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
            if last:
                return last
        except Exception as err:
            last = err
        time.sleep(interval)
    if or_last:
        return check()
    raise AssertionError(f"timed out waiting for {what() if callable(what) else what} (last: {last!r})")


class GameServer:
    """The local game server, started and answering on SERVER_URL. Its output
    goes to `log` (a file open for writing) or is kept for the error message
    should it fail to start."""

    def __init__(self, time_scale=1.0, updates=None, archive_pause_ms=0, log=None):
        args = ["node", str(REPO / "devserver" / "src" / "server.js"), "--port", str(PORT),
                "--time-scale", str(time_scale), "--dev-controls"]
        if updates:
            args += ["--updates", str(updates), "--archive-pause", str(archive_pause_ms)]
        self.output = log if log is not None else tempfile.TemporaryFile("w+")
        self._owns_output = log is None
        self.process = subprocess.Popen(args, stdout=self.output, stderr=subprocess.STDOUT)
        wait_until(lambda: self.process.poll() is not None or self._answers(), START_TIMEOUT,
                   interval=0.1, or_last=True)
        if self.process.poll() is not None or not self._answers():
            self.stop()
            raise RuntimeError(f"the game server did not start: {self._output_text()}")

    def _answers(self):
        try:
            urllib.request.urlopen(SERVER_URL + "/settings", timeout=2).read()
            return True
        except OSError:
            return False

    def _output_text(self):
        try:
            self.output.seek(0)
            return self.output.read()
        except (OSError, ValueError):
            return "(see its log)"

    def call(self, method, path, body=None, token=None, timeout=5):
        """One request; its JSON answer, or None for an empty one."""
        headers = {"content-type": "application/json"}
        if token:
            headers["authorization"] = "Bearer " + token
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(SERVER_URL + path, data=data, method=method, headers=headers)
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            text = answer.read()
        return json.loads(text) if text else None

    def post(self, path, body=None):
        return self.call("POST", path, body or {})

    def companion_code(self):
        html = urllib.request.urlopen(SERVER_URL + "/settings", timeout=5).read().decode()
        return re.search(r'id="companion-code">([^<]+)<', html).group(1)

    def device_token(self, email):
        """A device token for the player `email`, as the sign-in form gets one."""
        return self.call("POST", "/desktop/login", {"email": email, "code": self.companion_code()})["token"]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self._owns_output:
            self.output.close()


def start_unlocked_keyring(password="test-password"):
    """A gnome-keyring of the test's own, its login keyring unlocked, as this
    process's Secret Service. It replaces a daemon the session bus may already
    have started on demand (a program asking for its token before the test
    signs in): that one has no unlocked login keyring, and storing into it
    would wait on a prompt no one answers."""
    out = subprocess.run(["gnome-keyring-daemon", "--replace", "--daemonize", "--unlock", "--components=secrets"],
                         input=password, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         check=True, timeout=30).stdout
    for line in out.split():
        name, _, value = line.partition("=")
        if name and value:
            os.environ[name] = value


def stored_token(identifier=IDENTIFIER):
    """The device token in the Secret Service, or None."""
    out = subprocess.run(["secret-tool", "lookup", "service", identifier, "account", "device-token"],
                         capture_output=True, text=True)
    return out.stdout.strip() or None


def forget_token(identifier=IDENTIFIER):
    """Signed out: a token left by an earlier run names a player of an earlier server."""
    subprocess.run(["secret-tool", "clear", "service", identifier, "account", "device-token"],
                   capture_output=True)


def sign_in_stored(server, email, identifier=IDENTIFIER):
    """Signs `email` in without the page: its device token stored where the
    program looks, so the program starts signed in. Gives the token."""
    token = server.device_token(email)
    subprocess.run(["secret-tool", "store", "--label=Nebulark Companion device token",
                    "service", identifier, "account", "device-token"], input=token, text=True, check=True,
                   timeout=30)
    return token
