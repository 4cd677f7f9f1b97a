"""Drives the real program as a player would: the local game server, the
program itself under the test's private desktop session, and the page through
the accessibility tree (AT-SPI) with real keyboard input from xdotool.

Run inside tests/support/desktop-session.sh --wm --keyring --a11y."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from desktop_fakes import DesktopFakes  # noqa: E402
# The game server, the waits and the token store, for the tests that import them from here.
from local_game import (REPO, SERVER_URL, GameServer, forget_token, stored_token,  # noqa: E402,F401
                        wait_until)

EXECUTABLE = os.environ.get("NB_EXECUTABLE", str(REPO / "build" / "nebulark-companion"))
WINDOW_TITLE = "Nebulark Companion"


def bar_window_id():
    """The X id of the bar's visible window, or None."""
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


class Program:
    """One run of the real executable."""

    def __init__(self, executable=EXECUTABLE, cwd=None, env=None):
        """`env` adds to the session's environment."""
        self.process = subprocess.Popen([executable], cwd=cwd, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env={**os.environ, **(env or {})})

    def window_id(self):
        return bar_window_id()

    def is_viewable(self):
        wid = self.window_id()
        if not wid:
            return False
        info = subprocess.run(["xwininfo", "-id", wid], capture_output=True, text=True).stdout
        return "IsViewable" in info

    def geometry(self):
        wid = wait_until(self.window_id, what="the bar window")
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                             capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return {k: int(v) for k, v in values.items() if k in ("X", "Y", "WIDTH", "HEIGHT")}

    def wait_exit(self, timeout=15):
        return self.process.wait(timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Page:
    """The page inside the program's web view, seen through AT-SPI."""

    def document(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                ours = app is not None and "nebulark" in (app.name or "").lower()
            except Exception:
                ours = False  # an application leaving the bus as it is listed
            if not ours:
                continue
            doc = _find(app, lambda n: n.getRoleName() == "document web")
            if doc is not None:
                return doc
        return None

    def nodes(self, predicate):
        doc = self.document()
        return _find_all(doc, predicate) if doc is not None else []

    def text(self):
        """All text the page shows, joined by newlines."""
        parts = []
        for node in self.nodes(lambda n: True):
            try:
                t = node.queryText()
                s = t.getText(0, -1)
                if s and s.strip():
                    parts.append(s.replace("\ufffc", " ").strip())
            except NotImplementedError:
                pass
            except Exception:
                pass
            if node.getRoleName() in ("push button", "toggle button") and node.name:
                parts.append(node.name)
        return "\n".join(parts)

    def shows(self, needle):
        return needle in self.text()

    def wait_text(self, needle, timeout=20):
        return wait_until(lambda: self.shows(needle), timeout, f"text {needle!r}")

    def button(self, name):
        found = self.nodes(lambda n: n.getRoleName() in ("push button", "toggle button", "menu item") and n.name == name)
        return found[0] if found else None

    def button_starting(self, prefix):
        found = self.nodes(lambda n: n.getRoleName() in ("push button", "toggle button")
                           and (n.name or "").startswith(prefix))
        return found[0] if found else None

    def button_after(self, text, name):
        """The first button called `name` after the text `text`, in reading order
        (how a screen-reader user finds the control of a row)."""
        seen = False
        for node in self.nodes(lambda n: True):
            role = node.getRoleName()
            if seen and role in ("push button", "toggle button") and node.name == name:
                return node
            if not seen and role not in ("push button", "toggle button"):
                try:
                    seen = node.queryText().getText(0, -1).strip() == text
                except Exception:
                    pass
        return None

    def use(self, find, action, timeout, what):
        """`action(node)` on the node that `find` gives, waiting for one. The
        page draws a control anew when what it says changes (a status, a
        count, a panel opened), and AT-SPI drops the old node: its calls then
        fail with "The application no longer exists", though the page is
        still there. A node dropped before or while it is used is looked up
        again, in the same web process: a page that came back in another one
        (its web process ended) fails."""
        deadline = time.monotonic() + timeout
        owner = None
        while True:
            node = wait_until(find, max(deadline - time.monotonic(), 0.5), what)
            if node.app is not None:
                owner = owner or node.app.bus_name
                if node.app.bus_name != owner:
                    raise AssertionError(f"the page came back in a new web process while using {what}")
                try:
                    return action(node)
                except Exception:
                    if node.app is not None:
                        raise
            if time.monotonic() > deadline:
                raise AssertionError(f"{what} was replaced again and again")
            time.sleep(0.1)

    def press(self, name, timeout=15):
        self.use(lambda: self.button(name), lambda node: node.queryAction().doAction(0), timeout,
                 f"button {name!r}")

    def description(self, name, timeout=5):
        """The description of the button called `name`."""
        return self.use(lambda: self.button(name), lambda node: node.description, timeout, f"button {name!r}")

    def is_enabled(self, name):
        node = self.button(name)
        return node is not None and node.getState().contains(pyatspi.STATE_ENABLED)

    def entry(self, name):
        found = self.nodes(lambda n: n.getRoleName() in ("entry", "password text", "spin button") and n.name == name)
        return found[0] if found else None

    def type_into(self, name, text):
        find, what = (lambda: self.entry(name)), f"input {name!r}"
        # Keys go to the window with the X input focus: make sure it is ours,
        # and type again if the first keys went elsewhere while it took focus.
        wid = wait_until(bar_window_id, 10, "the bar window")
        for _ in range(3):
            subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)
            self.use(find, lambda node: node.queryComponent().grabFocus(), 15, what)
            time.sleep(0.2)
            subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"], check=True)
            subprocess.run(["xdotool", "type", "--delay", "15", text], check=True)
            # Keys already sent may still be on their way through a busy
            # program (a sanitized build, a loaded machine).
            deadline = time.monotonic() + 3
            while True:
                typed = self.use(find, lambda node: node.queryText().getText(0, -1), 15, what)
                if typed == text or not text.startswith(typed) or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            if typed == text:
                return
        raise AssertionError(f"could not type into {name!r} (it holds {typed!r})")

    def focused(self):
        """The element that has keyboard focus inside the page, if any."""
        found = self.nodes(lambda n: n.getRoleName() != "document web"
                           and n.getState().contains(pyatspi.STATE_FOCUSED))
        return found[-1] if found else None

    def wait_focus(self, name, timeout=10):
        return wait_until(lambda: (lambda n: n if n is not None and n.name == name else None)(self.focused()),
                          timeout, f"focus on {name!r} (focus is on {getattr(self.focused(), 'name', None)!r})")


def key(*names):
    """Real key presses, to the window with the keyboard focus."""
    subprocess.run(["xdotool", "key", "--delay", "60", *names], check=True)
    time.sleep(0.25)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "25", text], check=True)
    time.sleep(0.25)


def activate_window():
    wid = wait_until(bar_window_id, 10, "the bar window")
    subprocess.run(["xdotool", "windowactivate", "--sync", wid], capture_output=True)


def press_node(node):
    node.queryAction().doAction(0)


def click_node(node):
    """A real pointer click in the middle of the node, as a player makes it."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)


def _find(node, predicate):
    found = _find_all(node, predicate, first=True)
    return found[0] if found else None


def _find_all(node, predicate, first=False):
    result = []
    stack = [node]
    while stack:
        current = stack.pop()
        if current is None:
            continue
        try:
            if predicate(current):
                result.append(current)
                if first:
                    return result
            stack.extend(current.getChildAtIndex(i) for i in reversed(range(current.childCount)))
        except Exception:
            continue
    return result


WEB_PROCESS = "WebKitWebProces"  # the kernel keeps 15 characters of the name


def web_processes(pid):
    """The pids of the web processes below the program's process `pid`."""
    children = {}
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                parent = int((entry / "stat").read_text().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError):
                continue
            children.setdefault(parent, []).append(int(entry.name))
    found, stack = [], list(children.get(pid, []))
    while stack:
        p = stack.pop()
        try:
            if Path(f"/proc/{p}/comm").read_text().strip() == WEB_PROCESS:
                found.append(p)
        except OSError:
            pass
        stack.extend(children.get(p, []))
    return found


class Player:
    """Everything one scenario needs, started together and stopped together."""

    def __init__(self, time_scale=1.0, updates=None, archive_pause_ms=0):
        forget_token()
        self.fakes = DesktopFakes()
        self.server = GameServer(time_scale, updates, archive_pause_ms)
        self.page = Page()
        self.program = None

    def start_program(self, **kwargs):
        self.program = Program(**kwargs)
        wait_until(self.page.document, 30, "the page in the accessibility tree")
        return self.program

    def sign_in(self, email="ada@example.com"):
        self.page.type_into("Email", email)
        self.page.type_into("Companion Code", self.server.companion_code())
        self.page.press("Sign in")

    def close(self):
        if self.program:
            self.program.stop()
        self.server.stop()
        self.fakes.stop()
