"""Loopback HTTP server for the HTTP service tests.

Prints its port on the first line of standard output, then serves until
killed. Listens on 127.0.0.1 and, on the same port, 127.0.0.2 (an address
outside the allow-list) so a test can tell that nothing was sent there.
GET /_log returns every request seen so far (except /_log itself).
"""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

LOG = []
LOG_LOCK = threading.Lock()
BARRIER = threading.Barrier(50, timeout=20)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=(), reason=None):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urlparse(self.path)
        query = parse_qs(url.query)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        seen = {
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
            "host": self.server.server_address[0],
        }
        if url.path != "/_log":
            with LOG_LOCK:
                LOG.append(seen)
        route = url.path
        if route == "/_log":
            with LOG_LOCK:
                self.reply(200, json.dumps(LOG).encode(), [("Content-Type", "application/json")])
        elif route == "/echo":
            self.reply(200, json.dumps(seen).encode(), [("Content-Type", "application/json")])
        elif route == "/redirect":
            hops = int(query.get("n", ["1"])[0])
            target = "/echo" if hops <= 1 else "/redirect?n=%d" % (hops - 1)
            self.reply(302, b"moved", [("Location", target)])
        elif route == "/redirect-to":
            # Location sent as given (raw bytes allowed), with the given code.
            code = int(query.get("code", ["302"])[0])
            target = query["to"][0].encode("utf-8").decode("latin-1")
            self.reply(code, b"moved", [("Location", target)])
        elif route.startswith("/status/"):
            code = int(route.split("/")[2])
            self.reply(code, b"" if code in (204, 304) else b"boom", reason="Server Phrase")
        elif route == "/empty":
            self.reply(200)
        elif route == "/odd-headers":
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.send_header("Set-Cookie", "a=1; Path=/")
            self.send_header("X-Fine", "caf\u00e9".encode().decode("latin-1"))
            self.send_header("X-Bin", "\xff\xfe")
            self.end_headers()
            self.wfile.write(b"")
        elif route == "/set-cookie":
            self.reply(200, b"ok", [("Set-Cookie", "nbsession=abc123; Path=/; Max-Age=3600")])
        elif route == "/slow-head":
            time.sleep(3)
            self.reply(200, b"late")
        elif route == "/together":
            try:
                BARRIER.wait()
                self.reply(200, b"together")
            except threading.BrokenBarrierError:
                self.reply(503, b"alone")
        elif route == "/big":
            size = int(query["size"][0])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            block = bytes(range(256)) * 256
            sent = 0
            while sent < size:
                part = block[: min(len(block), size - sent)]
                self.wfile.write(part)
                sent += len(part)
        else:
            self.reply(404, b"no route")

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def handle_error(self, request, client_address):
        pass  # clients that hang up early are part of the tests


def main():
    first = Server(("127.0.0.1", 0), Handler)
    port = first.server_address[1]
    second = Server(("127.0.0.2", port), Handler)
    for server in (first, second):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()
    threading.Event().wait()


if __name__ == "__main__":
    main()
