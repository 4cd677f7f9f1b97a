"""Finding the bar among the program's X windows, for tests that run the
real program in a desktop session (GTK also keeps unmapped windows that carry
the product title)."""

import subprocess

WINDOW_TITLE = "Nebulark Companion"


def bar_windows():
    """The program's visible top-level windows titled like the bar."""
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{WINDOW_TITLE}$"],
                          capture_output=True, text=True).stdout.split()


def bar_window():
    ids = bar_windows()
    return ids[0] if ids else None
