"""A virtual pointer for tests under a headless compositor, which has no input
devices: made through zwlr_virtual_pointer_manager_v1 (wlroots: sway) and
driven with absolute motion and left-button presses.

    with VirtualPointer(output_width, output_height) as pointer:
        pointer.move_to(100, 20); pointer.press(); pointer.move_to(300, 80); pointer.release()
"""

import struct
import time

from wayland_wire import WireClient

BTN_LEFT = 0x110

MANAGER_INTERFACE = "zwlr_virtual_pointer_manager_v1"
MANAGER_CREATE_VIRTUAL_POINTER = 0
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_FRAME = 1, 2, 4


class VirtualPointer(WireClient):
    def __init__(self, width, height, display=None):
        super().__init__(display)
        self.width, self.height = width, height
        manager = self.bind(MANAGER_INTERFACE, 1)
        self.pointer = self.new_id()
        self.send(manager, MANAGER_CREATE_VIRTUAL_POINTER, struct.pack("<II", 0, self.pointer))
        self.time = 0

    def _stamp(self):
        # Real milliseconds: toolkits compare the times of presses (a second
        # pointer counting from zero again would make a double click).
        self.time = max(self.time + 1, int(time.monotonic() * 1000))
        return self.time & 0xFFFFFFFF

    def move_to(self, x, y):
        self.send(self.pointer, POINTER_MOTION_ABSOLUTE,
                  struct.pack("<IIIII", self._stamp(), int(x), int(y), self.width, self.height))
        self.send(self.pointer, POINTER_FRAME)

    def _button(self, state):
        self.send(self.pointer, POINTER_BUTTON, struct.pack("<III", self._stamp(), BTN_LEFT, state))
        self.send(self.pointer, POINTER_FRAME)

    def press(self):
        self._button(1)

    def release(self):
        self._button(0)

    def drag(self, start, end, steps=8, pause=0.05):
        """Presses at `start`, moves in steps to `end` and releases there."""
        self.move_to(*start)
        time.sleep(0.2)
        self.press()
        time.sleep(0.3)
        for i in range(1, steps + 1):
            self.move_to(start[0] + (end[0] - start[0]) * i // steps,
                         start[1] + (end[1] - start[1]) * i // steps)
            time.sleep(pause)
        time.sleep(0.2)
        self.release()
