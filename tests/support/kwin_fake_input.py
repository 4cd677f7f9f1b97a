"""Input for tests under KWin: a headless KWin has no input devices, so this
client drives KWin's org_kde_kwin_fake_input (version 4): absolute pointer
motion, the left button and keys. KWin must run with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 to
offer it to a test.

    with FakeInput() as fake:
        fake.drag((100, 20), (400, 220)); fake.type_text("ada@example.com")
"""

import struct
import time

from wayland_wire import WireClient, string_arg

BTN_LEFT = 0x110
KEY_LEFTSHIFT = 42

INTERFACE = "org_kde_kwin_fake_input"
AUTHENTICATE, BUTTON, POINTER_MOTION_ABSOLUTE, KEYBOARD_KEY = 0, 2, 9, 10

# Linux key codes of the characters a test types, with whether Shift is held (US layout).
_ROWS = ["qwertyuiop", "asdfghjkl", "zxcvbnm"]
_KEYS = {ch: (first + i, False) for first, row in zip((16, 30, 44), _ROWS) for i, ch in enumerate(row)}
_KEYS.update({str(d): (2 + (d - 1) % 10, False) for d in range(10)})
_KEYS.update({"@": (3, True), ".": (52, False), "-": (12, False), "_": (12, True), " ": (57, False)})


def _fixed(value):
    return int(round(value * 256))


class FakeInput(WireClient):
    def __init__(self, display=None):
        super().__init__(display)
        # Version 4 brings absolute motion and keys.
        self.fake_input = self.bind(INTERFACE, 4)
        self.send(self.fake_input, AUTHENTICATE, string_arg("nebulark tests") + string_arg("end-to-end tests"))
        self.sync()

    def move_to(self, x, y):
        """Absolute motion, in the compositor's global coordinates."""
        self.send(self.fake_input, POINTER_MOTION_ABSOLUTE, struct.pack("<ii", _fixed(x), _fixed(y)))
        self.sync()

    def _button(self, state):
        self.send(self.fake_input, BUTTON, struct.pack("<II", BTN_LEFT, state))
        self.sync()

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
        self.send(self.fake_input, KEYBOARD_KEY, struct.pack("<II", code, state))
        self.sync()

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
