#!/usr/bin/python3
"""A picture of everything KWin shows, through its ScreenShot2 D-Bus
interface (KWin must run with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 for a
test to be let in), written as PNG with ImageMagick.

    kwin_screenshot.py FILE.png
"""
import os
import subprocess
import sys
import threading

from gi.repository import Gio, GLib

# QImage formats KWin hands out, as ImageMagick's names for their byte order.
_FORMATS = {4: "bgra", 5: "bgra", 6: "bgra"}  # RGB32, ARGB32, ARGB32_Premultiplied


def capture(path, bus=None):
    bus = bus or Gio.bus_get_sync(Gio.BusType.SESSION, None)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    handle = fds.append(write_end)
    os.close(write_end)
    chunks = []
    # The image arrives on the pipe while the call is answered: read it aside.
    reader = threading.Thread(target=lambda: chunks.append(_read_all(read_end)))
    reader.start()
    try:
        reply, _ = bus.call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
            GLib.Variant("(a{sv}h)", ({}, handle)), GLib.VariantType("(a{sv})"),
            Gio.DBusCallFlags.NONE, 10000, fds, None)
    finally:
        del fds  # closes our copy of the write end, so the reader sees the end
        reader.join(15)
    info = reply.unpack()[0]
    width, height, stride = info["width"], info["height"], info["stride"]
    layout = _FORMATS.get(info["format"])
    if layout is None:
        raise RuntimeError(f"unexpected image format {info['format']}")
    data = b"".join(chunks)
    rows = b"".join(data[row * stride: row * stride + width * 4] for row in range(height))
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", f"{layout}:-",
                    "-alpha", "off", str(path)], input=rows, check=True)
    return path


def _read_all(fd):
    parts = []
    with os.fdopen(fd, "rb") as pipe:
        while True:
            block = pipe.read(1 << 16)
            if not block:
                return b"".join(parts)
            parts.append(block)


if __name__ == "__main__":
    capture(sys.argv[1])
