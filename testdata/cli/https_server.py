#!/usr/bin/env python3
"""A scripted HTTP(S) server on 127.0.0.1 for the tests of quillctl.

Replies come from a JSON routes file that is read again for every request:
  {"routes": [{"method": "GET", "path": "/api/v1/me",
               "replies": [{"status": 200, "json": {...}},
                           {"status": 503, "headers": [["retry-after", "0"]], "body": "text"}]}]}
A route matches the request's method and its whole path (query included);
with "prefix": true the path is a prefix. Its replies are used in order and
the last one repeats. A reply may set "truncate": true to promise a longer
body than it sends and close the connection; "binary": N to send N bytes
of every value 0 to 255 in turn as its body; "body_file": a path to send
that file's bytes as the body; "endless": true to send its body ("body"
text, else "binary" bytes) again and again, without a length, until the
client goes away; "hold": a file path to hold the reply until that file
exists (the request is in the log before the hold begins, other requests
are served meanwhile, and a "body_file" is read once the hold ends), so
that a test can keep a client waiting in the middle of its run and let it
go on by writing the file. A reply with "one_per_key": true answers as a
server that makes one change set per idempotency key: its "json" object
gets "id" "cs-{n}" and "number" n, where n is the place of the request's
"idempotency-key" among the keys that its route has seen (1 for the
first), so that a request sent again with its key answers the change set
that key made, and one without a key makes a new one. The change set is
made when the request arrives, before any hold. Unmatched requests get 404.

Every request is appended to the log file as one JSON line: method, path,
headers (lower-case names, in order), body and the client certificate's
common name (or null).

Prints "PORT <n>" on standard output once it listens.
"""
import argparse
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
COUNTERS = {}
# The idempotency keys each route has seen, in order ("one_per_key").
KEYS = {}


def load_routes(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f).get("routes", [])


def find_route(routes, method, path):
    for index, route in enumerate(routes):
        if route.get("method", "GET") != method:
            continue
        wanted = route["path"]
        if path == wanted or (route.get("prefix") and path.startswith(wanted)):
            return index, route
    return None, None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("content-length") or 0)
        body = self.rfile.read(length) if length else b""
        client_cn = None
        try:
            cert = self.connection.getpeercert()
            if cert:
                for rdn in cert.get("subject", ()):
                    for key, value in rdn:
                        if key == "commonName":
                            client_cn = value
        except (AttributeError, ValueError):
            pass
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": [[k.lower(), v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "client_cn": client_cn,
        }
        server = self.server
        with LOCK:
            with open(server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")
            routes = load_routes(server.routes_path)
            index, route = find_route(routes, self.command, self.path)
            reply = None
            if route is not None:
                key = (index, json.dumps(route, sort_keys=True))
                count = COUNTERS.get(key, 0)
                COUNTERS[key] = count + 1
                replies = route.get("replies", [])
                if replies:
                    reply = replies[min(count, len(replies) - 1)]
                if reply is not None and reply.get("one_per_key"):
                    seen = KEYS.setdefault(key, [])
                    idempotency_key = self.headers.get("idempotency-key")
                    if idempotency_key is not None and idempotency_key in seen:
                        number = seen.index(idempotency_key) + 1
                    else:
                        seen.append(idempotency_key)
                        number = len(seen)
                    made = dict(reply.get("json", {}), id="cs-%d" % number, number=number)
                    reply = dict(reply, json=made)
        if reply is None:
            reply = {"status": 404, "json": {"code": "not_found", "title": "Not Found"}}
        if "hold" in reply:
            # Outside the lock: the other threads go on serving.
            while not os.path.exists(reply["hold"]):
                time.sleep(0.01)
        if "json" in reply:
            payload = json.dumps(reply["json"]).encode("utf-8")
        elif "binary" in reply:
            payload = (bytes(range(256)) * (reply["binary"] // 256 + 1))[: reply["binary"]]
        elif "body_file" in reply:
            with open(reply["body_file"], "rb") as f:
                payload = f.read()
        else:
            payload = reply.get("body", "").encode("utf-8")
        self.send_response(reply.get("status", 200))
        for name, value in reply.get("headers", []):
            self.send_header(name, value)
        if "json" in reply:
            self.send_header("content-type", "application/json")
        if reply.get("endless"):
            self.end_headers()
            self.close_connection = True
            chunk = (payload or b"x") * max(1, 65536 // max(1, len(payload)))
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:  # the client went away (ssl.SSLError is one)
                return
        if reply.get("truncate"):
            self.send_header("content-length", str(len(payload) + 100))
            self.end_headers()
            self.wfile.write(payload)
            self.wfile.flush()
            self.close_connection = True
            return
        self.send_header("content-length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--client-ca")
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes_path = args.routes
    server.log_path = args.log
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        if args.client_ca:
            context.verify_mode = ssl.CERT_OPTIONAL
            context.load_verify_locations(args.client_ca)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    # Ends when the test closes our standard input (or kills us).
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
