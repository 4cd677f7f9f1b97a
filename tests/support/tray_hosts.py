#!/usr/bin/python3
"""Whether a tray host is there to show a tray icon: the StatusNotifierWatcher
on the session bus, or an XEmbed tray manager (the owner of the screen's
_NET_SYSTEM_TRAY_S<n> selection) on the X display.

    tray_hosts.py --watcher|--xembed   exits 0 when present, 1 when not
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys


def watcher_present():
    out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method",
                          "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher"],
                         capture_output=True, text=True).stdout
    return "true" in out


def xembed_manager_present():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetSelectionOwner.restype = ctypes.c_ulong
    xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(os.environ.get("DISPLAY", "").encode())
    if not display:
        return False
    try:
        name = f"_NET_SYSTEM_TRAY_S{xlib.XDefaultScreen(display)}".encode()
        return xlib.XGetSelectionOwner(display, xlib.XInternAtom(display, name, 0)) != 0
    finally:
        xlib.XCloseDisplay(display)


if __name__ == "__main__":
    check = {"--watcher": watcher_present, "--xembed": xembed_manager_present}[sys.argv[1]]
    sys.exit(0 if check() else 1)
