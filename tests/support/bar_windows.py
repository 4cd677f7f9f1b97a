"""Small helpers for tests that run the real program in a desktop session:
polling, and finding the bar among the program's X windows (GTK also keeps
unmapped windows that carry the product title)."""

import subprocess
import time

WINDOW_TITLE = "Nebulark Companion"


def wait_until(check, timeout=20.0, interval=0.05):
    """Polls `check` until it gives a true value or time runs out; gives its last value."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(interval)
    return check()


def bar_windows():
    """The program's visible top-level windows titled like the bar."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                          capture_output=True, text=True).stdout.split()


def bar_window():
    ids = bar_windows()
    return ids[0] if ids else None
