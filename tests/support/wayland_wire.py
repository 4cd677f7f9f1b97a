"""The little of the Wayland wire protocol the tests' input clients need: a
connection to the compositor, requests, the events up to a round trip, and
binding a global by its interface name."""

import os
import socket
import struct

DISPLAY_ID, REGISTRY_ID = 1, 2
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
DISPLAY_ERROR = 0
REGISTRY_BIND = 0
REGISTRY_GLOBAL = 0


def string_arg(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class WireClient:
    def __init__(self, display=None):
        name = display or os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.buffer = b""
        self.next_id = REGISTRY_ID + 1
        self.send(DISPLAY_ID, DISPLAY_GET_REGISTRY, struct.pack("<I", REGISTRY_ID))
        self.globals = {}
        for sender, opcode, payload in self.roundtrip():
            if sender == REGISTRY_ID and opcode == REGISTRY_GLOBAL:
                global_name, length = struct.unpack_from("<II", payload)
                interface = payload[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", payload, 8 + length + (-length % 4))[0]
                self.globals[interface] = (global_name, version)

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def bind(self, interface, version):
        """A new object for the compositor's global `interface`, at `version`."""
        if interface not in self.globals:
            raise RuntimeError(f"the compositor offers no {interface}")
        global_name, offered = self.globals[interface]
        if offered < version:
            raise RuntimeError(f"{interface} is at version {offered}, older than {version}")
        obj = self.new_id()
        self.send(REGISTRY_ID, REGISTRY_BIND,
                  struct.pack("<I", global_name) + string_arg(interface) + struct.pack("<II", version, obj))
        return obj

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def roundtrip(self):
        """The events up to the answer of a sync, which comes after the
        compositor has handled every earlier request."""
        callback = self.new_id()
        self.send(DISPLAY_ID, DISPLAY_SYNC, struct.pack("<I", callback))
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

    def sync(self):
        for _ in self.roundtrip():
            pass

    def close(self):
        # A round trip first: the compositor has then handled every request
        # (the last release too) before it sees the client go.
        self.sync()
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
