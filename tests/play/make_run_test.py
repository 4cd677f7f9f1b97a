"""`make run` on a machine without a display: scripts/run.sh starts the game
server, Xvfb, a session bus and a keyring of its own, and the program; a
player signs in through the real program, and Ctrl-C stops everything the
script started within two seconds. A second run finds the keyring the first
made, unlocked, and the player signs in again (each run has a new game
server, which knows no earlier player).

    make_run_test.py BUILD_DIR

Runs in a network namespace of its own (the game server's port is fixed) and
as a child subreaper, so that whatever the script starts, even a daemon that
leaves its parent, stays below this process and is seen."""

import ctypes
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parents[1]
RUN_SCRIPT = REPO / "scripts" / "run.sh"
# How long Ctrl-C may take to stop everything: a correctness bound, not a goal.
STOP_BOUND_SECONDS = 2.0
PR_SET_CHILD_SUBREAPER = 36


def in_private_namespaces():
    """A network namespace with only a loopback interface, and X's socket
    folder of its own: the sandboxed web process reaches X through the socket
    file, which other sessions with the same display number would share."""
    if os.environ.get("NB_RUN_TEST_PRIVATE_NET"):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", "/tmp/.X11-unix"], check=True)
        return
    userns = [] if os.geteuid() == 0 else ["--map-root-user"]
    os.environ["NB_RUN_TEST_PRIVATE_NET"] = "1"
    os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
    os.execvp("unshare", ["unshare", "--net", "--mount", "--propagation", "private", *userns, "--",
                          sys.executable, *sys.argv])


def descendants():
    """Pids of the live processes below this one; zombies are reaped."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            break
        if pid == 0:
            break
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, stack = [], list(children.get(os.getpid(), []))
    while stack:
        pid = stack.pop()
        found.append(pid)
        stack.extend(children.get(pid, []))
    return found


def command_of(pid):
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode().strip()
    except OSError:
        return "(gone)"


class HeadlessRun:
    """One `scripts/run.sh` in its own process group, as a terminal's shell
    starts a foreground job: with SIGINT handled by default, whatever this
    test was started under."""

    def __init__(self, build_dir, env):
        self.process = subprocess.Popen(["bash", str(RUN_SCRIPT), str(build_dir)], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True,
                                        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        self.output = []
        self.code = self._line(r"Companion Code: (\S+)").group(1)
        self.display = self._line(r"running under Xvfb on (:\d+)").group(1)
        self.bus = self._bus_address(Path(build_dir) / "run" / "bus.addr")

    @staticmethod
    def _bus_address(path, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if path.exists() and path.read_text().strip():
                return path.read_text().splitlines()[0]
            time.sleep(0.05)
        raise AssertionError("run.sh started no session bus")

    def _line(self, pattern):
        for line in self.process.stdout:
            self.output.append(line)
            found = re.search(pattern, line)
            if found:
                return found
        raise AssertionError("run.sh ended early:\n" + "".join(self.output))

    def drive(self, *args):
        """The driver below, in a process of its own on this run's display and bus."""
        return subprocess.run(["/usr/bin/python3", __file__, "--drive", *args], env=self.session_env(),
                              capture_output=True, text=True, timeout=120)

    def session_env(self):
        return {**os.environ, "DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus}

    def keyring_locked(self):
        out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                              "--object-path", "/org/freedesktop/secrets/aliases/default",
                              "--method", "org.freedesktop.DBus.Properties.Get",
                              "org.freedesktop.Secret.Collection", "Locked"],
                             env=self.session_env(), capture_output=True, text=True, timeout=10)
        return re.sub(r"[^a-z]", "", out.stdout) or out.stderr

    def wait_signed_in(self, timeout=30):
        """Whether the bar shows signed in, with the device token in the keyring.
        Each look is a new accessibility client: this bus was started after the
        program, so a client's cache of the page's tree is not kept current."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.drive("shows-bar").returncode == 0:
                token = subprocess.run(["secret-tool", "lookup", "service", "com.nebulark.companion",
                                        "account", "device-token"], env=self.session_env(),
                                       capture_output=True, text=True, timeout=10).stdout
                return bool(token.strip())
            time.sleep(0.5)
        return False

    def ctrl_c(self):
        """SIGINT to the whole process group, as the terminal sends it; the
        seconds until the script and everything below it are gone, and what
        was still running at the bound."""
        os.killpg(self.process.pid, signal.SIGINT)
        started = time.monotonic()
        while time.monotonic() - started < STOP_BOUND_SECONDS:
            if self.process.poll() is not None and not descendants():
                return time.monotonic() - started, []
            time.sleep(0.05)
        return None, [command_of(pid) for pid in descendants()]

    def kill(self):
        for pid in descendants():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()
        self.process.stdout.close()
        descendants()


class MakeRunHeadless(unittest.TestCase):
    build_dir = None

    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="nb-make-run.")
        self.addCleanup(work.cleanup)
        root = Path(work.name)
        # run.sh keeps its files (the keyring among them) in <build>/run: a build
        # folder of the test's own, holding only the program.
        self.build = root / "build"
        self.build.mkdir()
        (self.build / "nebulark-companion").symlink_to(Path(self.build_dir, "nebulark-companion").resolve())
        home, runtime = root / "home", root / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        # A login session's runtime folder: WebKit puts the accessibility
        # bus's proxy for its sandboxed web process there.
        self.env.update(HOME=str(home), XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(home / ".config"),
                        XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local/share"),
                        NO_AT_BRIDGE="0", GTK_A11Y="atspi")

    def start(self):
        run = HeadlessRun(self.build, self.env)
        self.addCleanup(run.kill)
        return run

    def assert_stops_on_ctrl_c(self, run):
        seconds, left = run.ctrl_c()
        self.assertIsNotNone(seconds, f"still running {STOP_BOUND_SECONDS} s after Ctrl-C: {left}")

    def test_sign_in_then_ctrl_c_twice(self):
        for attempt in ("first run", "second run"):
            run = self.start()
            driven = run.drive("sign-in", run.code)
            self.assertEqual(driven.returncode, 0, attempt + ": " + driven.stdout + driven.stderr)
            self.assertTrue(run.wait_signed_in(), f"{attempt}: the bar or the device token is missing")
            # The second run opens the keyring the first one made, unlocked:
            # no prompt waits on a screen no one sees.
            self.assertEqual(run.keyring_locked(), "false", attempt)
            self.assertTrue(list((self.build / "run" / "keyring" / "keyrings").glob("*.keyring")),
                            "no keyring file in build/run/keyring")
            self.assert_stops_on_ctrl_c(run)


def drive(what, *args):
    """`sign-in CODE` signs in through the page; `shows-bar` looks once
    whether the page shows the main bar (exit status 0) or not (1)."""
    # The accessibility bus comes with the program: wait for its window first.
    deadline = time.monotonic() + 60
    while True:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Nebulark Companion$"],
                               capture_output=True, text=True).stdout.split()
        if found:
            break
        if time.monotonic() > deadline:
            raise AssertionError("no bar window")
        time.sleep(0.1)
    sys.path.insert(0, str(REPO / "tests" / "e2e"))
    from harness import Page, wait_until

    page = Page()
    wait_until(page.document, 60, "the page in the accessibility tree")
    if what == "shows-bar":
        sys.exit(0 if page.button("Fly") else 1)
    # No window manager: the keys go to the window under the pointer.
    subprocess.run(["xdotool", "mousemove", "--window", found[0], "10", "10"], check=True)
    page.wait_text("Get your Companion Code", 30)
    page.type_into("Email", "ada@example.com")
    page.type_into("Companion Code", args[0])
    page.press("Sign in")


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--drive":
        drive(*sys.argv[2:])
        sys.exit(0)
    in_private_namespaces()
    MakeRunHeadless.build_dir = sys.argv.pop(1)
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    unittest.main(verbosity=2)
