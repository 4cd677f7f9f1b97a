"""Input for tests under KWin: a headless KWin has no input devices, so this
client speaks just enough of the Wayland wire protocol to drive KWin's
org_kde_kwin_fake_input (version 4): absolute pointer motion, the left
button and keys. KWin must run with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 to
offer it to a test.

    with FakeInput() as fake:
        fake.drag((100, 20), (400, 220)); fake.type_text("ada@example.com")
"""

import os
import socket
import struct
import time

BTN_LEFT = 0x110
KEY_LEFTSHIFT = 42

DISPLAY_ID, REGISTRY_ID, CALLBACK_ID, FAKE_INPUT_ID = 1, 2, 3, 4
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
DISPLAY_ERROR = 0
REGISTRY_BIND = 0
REGISTRY_GLOBAL = 0
AUTHENTICATE, BUTTON, POINTER_MOTION_ABSOLUTE, KEYBOARD_KEY = 0, 2, 9, 10
INTERFACE = "org_kde_kwin_fake_input"

# Linux key codes of the characters a test types, with whether Shift is held (US layout).
_ROWS = ["qwertyuiop", "asdfghjkl", "zxcvbnm"]
_KEYS = {ch: (first + i, False) for first, row in zip((16, 30, 44), _ROWS) for i, ch in enumerate(row)}
_KEYS.update({str(d): (2 + (d - 1) % 10, False) for d in range(10)})
_KEYS.update({"@": (3, True), ".": (52, False), "-": (12, False), "_": (12, True), " ": (57, False)})


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _fixed(value):
    return int(round(value * 256))


class FakeInput:
    def __init__(self, display=None):
        name = display or os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""
        self._send(DISPLAY_ID, DISPLAY_GET_REGISTRY, struct.pack("<I", REGISTRY_ID))
        found = None
        for sender, opcode, payload in self._roundtrip():
            if sender == REGISTRY_ID and opcode == REGISTRY_GLOBAL:
                global_name, length = struct.unpack_from("<II", payload)
                interface = payload[8:8 + length - 1].decode()
                if interface == INTERFACE:
                    version = struct.unpack_from("<I", payload, 8 + length + (-length % 4))[0]
                    found = (global_name, version)
        if found is None:
            raise RuntimeError(f"the compositor offers no {INTERFACE}")
        if found[1] < 4:
            raise RuntimeError(f"{INTERFACE} version {found[1]} has no absolute motion and keys")
        self._send(REGISTRY_ID, REGISTRY_BIND,
                   struct.pack("<I", found[0]) + _string(INTERFACE) + struct.pack("<II", 4, FAKE_INPUT_ID))
        self._send(FAKE_INPUT_ID, AUTHENTICATE, _string("nebulark tests") + _string("end-to-end tests"))
        list(self._roundtrip())

    def _send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def _roundtrip(self):
        """The events up to the answer of a sync, which follows all earlier requests."""
        self._send(DISPLAY_ID, DISPLAY_SYNC, struct.pack("<I", CALLBACK_ID))
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
                chunk = self.sock.recv(4096)
                if not chunk:
                    raise RuntimeError("the compositor closed the connection")
                self.buffer += chunk
            sender, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            payload, self.buffer = self.buffer[8:size], self.buffer[size:]
            if sender == DISPLAY_ID and opcode == DISPLAY_ERROR:
                raise RuntimeError(f"protocol error: {payload!r}")
            if sender == CALLBACK_ID:
                return
            yield sender, opcode, payload

    def move_to(self, x, y):
        """Absolute motion, in the compositor's global coordinates."""
        self._send(FAKE_INPUT_ID, POINTER_MOTION_ABSOLUTE, struct.pack("<ii", _fixed(x), _fixed(y)))
        list(self._roundtrip())

    def _button(self, state):
        self._send(FAKE_INPUT_ID, BUTTON, struct.pack("<II", BTN_LEFT, state))
        list(self._roundtrip())

    def click(self, x, y):
        self.move_to(x, y)
        time.sleep(0.2)
        self._button(1)
        time.sleep(0.1)
        self._button(0)

    def drag(self, start, end, steps=8, pause=0.05):
        """Presses at `start`, moves in steps to `end` and releases there."""
        self.move_to(*start)
        time.sleep(0.2)
        self._button(1)
        time.sleep(0.3)
        for i in range(1, steps + 1):
            self.move_to(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
            time.sleep(pause)
        time.sleep(0.2)
        self._button(0)

    def _key(self, code, state):
        self._send(FAKE_INPUT_ID, KEYBOARD_KEY, struct.pack("<II", code, state))
        list(self._roundtrip())

    def type_text(self, text, pause=0.03):
        for ch in text:
            code, shifted = _KEYS[ch]
            if shifted:
                self._key(KEY_LEFTSHIFT, 1)
            self._key(code, 1)
            self._key(code, 0)
            if shifted:
                self._key(KEY_LEFTSHIFT, 0)
            time.sleep(pause)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
