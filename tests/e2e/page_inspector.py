"""Reads the page's layout in the real program through the web engine's own
remote inspector, for what the accessibility tree does not show (the boxes
inside a button). The engine opens it when the program is started with
WEBKIT_INSPECTOR_HTTP_SERVER=<address>:<port> (`inspector_env`); nothing of
the program's own is involved, and only tests set it."""

import json
import time

import websocket

INSPECTOR_ADDRESS = "127.0.0.1:9333"


def inspector_env(address=INSPECTOR_ADDRESS):
    return {"WEBKIT_INSPECTOR_HTTP_SERVER": address}


class PageInspector:
    """One connection to the program's page. `evaluate` runs an expression in
    the page and gives back its value (anything JSON can carry)."""

    def __init__(self, address=INSPECTOR_ADDRESS, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            try:
                # The page's target is the first of the first connection.
                self.socket = websocket.create_connection(f"ws://{address}/socket/1/1/WebPage", timeout=5)
                break
            except (OSError, websocket.WebSocketException):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.2)
        self.target = self._next(lambda m: m.get("method") == "Target.targetCreated")["params"]["targetInfo"]["targetId"]
        self.last_id = 0

    def _next(self, wanted):
        while True:
            message = json.loads(self.socket.recv())
            if wanted(message):
                return message

    def evaluate(self, expression):
        self.last_id += 1
        call = {"id": self.last_id, "method": "Runtime.evaluate",
                "params": {"expression": f"JSON.stringify({expression})", "returnByValue": True}}
        self.socket.send(json.dumps({"id": self.last_id, "method": "Target.sendMessageToTarget",
                                     "params": {"targetId": self.target, "message": json.dumps(call)}}))
        answer = self._next(lambda m: m.get("method") == "Target.dispatchMessageFromTarget"
                            and json.loads(m["params"]["message"]).get("id") == self.last_id)
        result = json.loads(answer["params"]["message"])["result"]
        if result.get("wasThrown"):
            raise RuntimeError(f"the page threw: {result['result'].get('description')}")
        return json.loads(result["result"]["value"])

    def close(self):
        self.socket.close()
