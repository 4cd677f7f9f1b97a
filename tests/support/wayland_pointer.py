"""A virtual pointer for tests under a headless compositor, which has no input
devices: this client speaks just enough of the Wayland wire protocol to make
one, through zwlr_virtual_pointer_manager_v1 (wlroots: sway), and drive it with absolute motion and left-button
presses.

    with VirtualPointer(output_width, output_height) as pointer:
        pointer.move_to(100, 20); pointer.press(); pointer.move_to(300, 80); pointer.release()
"""

import os
import socket
import struct
import time

BTN_LEFT = 0x110

# Object ids and opcodes of the few requests and events used here.
DISPLAY_ID, REGISTRY_ID, CALLBACK_ID, MANAGER_ID, POINTER_ID, CLOSING_CALLBACK_ID = 1, 2, 3, 4, 5, 6
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
DISPLAY_ERROR = 0
REGISTRY_BIND = 0
REGISTRY_GLOBAL = 0
MANAGER_CREATE_VIRTUAL_POINTER = 0
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_FRAME = 1, 2, 4
MANAGER_INTERFACE = "zwlr_virtual_pointer_manager_v1"


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class VirtualPointer:
    def __init__(self, width, height, display=None):
        self.width, self.height = width, height
        name = display or os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""
        self._send(DISPLAY_ID, DISPLAY_GET_REGISTRY, struct.pack("<I", REGISTRY_ID))
        self._send(DISPLAY_ID, DISPLAY_SYNC, struct.pack("<I", CALLBACK_ID))
        manager = None
        for sender, opcode, payload in self._events_until_callback():
            if sender == REGISTRY_ID and opcode == REGISTRY_GLOBAL:
                global_name = struct.unpack_from("<I", payload)[0]
                length = struct.unpack_from("<I", payload, 4)[0]
                interface = payload[8:8 + length - 1].decode()
                if interface == MANAGER_INTERFACE:
                    manager = global_name
        if manager is None:
            raise RuntimeError(f"the compositor offers no {MANAGER_INTERFACE}")
        self._send(REGISTRY_ID, REGISTRY_BIND,
                   struct.pack("<I", manager) + _string(MANAGER_INTERFACE) + struct.pack("<II", 1, MANAGER_ID))
        self._send(MANAGER_ID, MANAGER_CREATE_VIRTUAL_POINTER, struct.pack("<II", 0, POINTER_ID))
        self.time = 0

    def _send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def _events_until_callback(self, callback=CALLBACK_ID):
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
            if sender == callback:
                return
            yield sender, opcode, payload

    def _stamp(self):
        # Real milliseconds: toolkits compare the times of presses (a second
        # pointer counting from zero again would make a double click).
        self.time = max(self.time + 1, int(time.monotonic() * 1000))
        return self.time & 0xFFFFFFFF

    def move_to(self, x, y):
        self._send(POINTER_ID, POINTER_MOTION_ABSOLUTE,
                   struct.pack("<IIIII", self._stamp(), int(x), int(y), self.width, self.height))
        self._send(POINTER_ID, POINTER_FRAME)

    def _button(self, state):
        self._send(POINTER_ID, POINTER_BUTTON, struct.pack("<III", self._stamp(), BTN_LEFT, state))
        self._send(POINTER_ID, POINTER_FRAME)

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

    closing_callback = CLOSING_CALLBACK_ID  # the next free object id

    def close(self):
        # A round trip first: the compositor has then handled every request
        # (the last release too) before it sees the client go.
        self._send(DISPLAY_ID, DISPLAY_SYNC, struct.pack("<I", self.closing_callback))
        for _ in self._events_until_callback(self.closing_callback):
            pass
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
