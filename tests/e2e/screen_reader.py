"""Orca, the screen reader, run for a test: what it says is read back from
its debug output (each utterance is logged as "SPEECH OUTPUT: '...'",
before any speech server would voice it).

Orca must be running before the program starts: the page's web process asks
at its start which accessibility events anyone listens to, and sends none
to a reader that comes later."""

import os
import random
import re
import subprocess
import threading
import time
import tty

from harness import key, wait_until

_WAIT_FOR_OTHER_READER = 240.0
_UTTERANCE = re.compile(r"SPEECH OUTPUT: '(.*)'( voice=\w+)?( ?)\{")


def _other_readers():
    """Orca processes of this user anywhere on the machine, as Orca finds them."""
    out = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True).stdout
    return out.split()


class ScreenReader:
    def __init__(self, prefs):
        """`prefs`: an empty folder for Orca's settings."""
        # Orca buffers its debug file unless the file is a terminal: it
        # writes to a pseudo-terminal, read here line by line as it comes.
        self._master, self._slave = os.openpty()
        tty.setraw(self._slave)
        self._lines = []
        self._lock = threading.Lock()
        # No dconf in a test session: Orca's settings live in memory. No
        # speech server either: Orca finds none at once (its attempt to
        # start speech-dispatcher fails) and only logs what it would say.
        env = {**os.environ, "GSETTINGS_BACKEND": "memory", "SPEECHD_CMD": "/bin/false"}
        command = ["orca", "--user-prefs", prefs, "--debug-file", os.ttyname(self._slave)]
        threading.Thread(target=self._read, daemon=True).start()
        # Orca runs once per user on the whole machine, whatever the session:
        # it quits at start when it finds another one (a test run beside this
        # one), so this waits for that one to end and starts again.
        deadline = time.monotonic() + _WAIT_FOR_OTHER_READER
        while True:
            self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: self.process.poll() is not None or "Screen reader on." in self.all_spoken(),
                           30, "Orca to start")
                if self.process.poll() is None:
                    return
                if not _other_readers() or time.monotonic() > deadline:
                    raise AssertionError(f"Orca quit at start ({self.process.returncode})")
                wait_until(lambda: not _other_readers(), max(1.0, deadline - time.monotonic()),
                           "the other Orca on this machine to end", interval=1.0)
            except BaseException:
                self.stop()
                raise
            time.sleep(random.uniform(0.0, 2.0))  # two waiting at once do not start together again

    def _read(self):
        # NB_ORCA_LOG names a file that gets Orca's whole debug output, for
        # finding out why something was not said.
        copy = open(os.environ["NB_ORCA_LOG"], "ab") if os.environ.get("NB_ORCA_LOG") else None
        pending = b""
        while True:
            try:
                chunk = os.read(self._master, 65536)
            except OSError:
                return
            if not chunk:
                return
            if copy:
                copy.write(chunk)
                copy.flush()
            pending += chunk
            *complete, pending = pending.split(b"\n")
            said = []
            for line in complete:
                match = _UTTERANCE.search(line.decode("utf-8", "replace"))
                # A key's echo is logged with a blank before its voice.
                if match and not match.group(3):
                    said.append(match.group(1))
            if said:
                with self._lock:
                    self._lines.extend(said)

    def all_spoken(self):
        """Everything Orca has said, one utterance each, without the echo of
        typed keys."""
        with self._lock:
            return list(self._lines)

    def mark(self):
        return len(self.all_spoken())

    def since(self, mark):
        return self.all_spoken()[mark:]

    def wait_said(self, predicate, since, timeout=10, what="speech"):
        """The utterances since `since` once one of them satisfies
        `predicate`."""
        def check():
            said = self.since(since)
            return said if any(predicate(u) for u in said) else None
        try:
            return wait_until(check, timeout, what)
        except AssertionError:
            raise AssertionError(f"Orca did not say {what}; it said {self.since(since)!r}") from None

    def press(self, *keys, settle=0.6):
        """Presses keys for real and returns what Orca says in answer."""
        start = self.mark()
        key(*keys)
        deadline = time.monotonic() + 5
        while not self.since(start) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(settle)  # the rest of the same answer
        return self.since(start)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self._slave, self._master):
            try:
                os.close(fd)
            except OSError:
                pass
