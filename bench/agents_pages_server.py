#!/usr/bin/env python3
"""Serves a fleet of agents as the server's paginated listing, for
bench/agents_compare.sh: GET /api/v1/agents?limit=1000[&cursor=N] answers
page N (from 0) of PAGES pages of 1000 agents each, with "next_cursor" the
next page's number as a string and null on the last page. Plain HTTP/1.1 on
127.0.0.1, keep-alive, bodies made once at start. Prints "PORT <n>" when it
listens; ends when its standard input closes.

  agents_pages_server.py [--pages 100] [--dump DIR]

With --dump, every page is also written to DIR/page-N.json.
"""
import argparse
import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

PER_PAGE = 1000
KINDS = ["telegraf", "elastic-agent", "quillmesh-agent", "vector"]
HEALTH = ["ok", "ok", "ok", "degraded", "failed"]
SYNC = ["in_sync", "in_sync", "behind", "drift"]


def hexdigits(seed, count):
    out = []
    for _ in range(count):
        seed = (seed * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        out.append("0123456789abcdef"[(seed >> 59) & 15])
    return "".join(out)


def agent(i):
    return {
        "id": "%s-%s-4%s-a%s-%s" % (hexdigits(i, 8), hexdigits(i + 1, 4), hexdigits(i + 2, 3),
                                    hexdigits(i + 3, 3), hexdigits(i + 4, 12)),
        "host_name": "host-%06d.dc%d.example.net" % (i, i % 7),
        "kind": KINDS[i % 4],
        "version": "1.%d.%d" % (25 + i % 6, i % 4),
        "health": HEALTH[i % 5],
        "sync": SYNC[i % 4],
        "sync_reason": "render failed" if i % 4 == 3 else None,
        "desired": {"revision": 1200 + i % 50, "hash": hexdigits(i * 3, 16)},
        "applied": {"revision": 1199 + i % 50, "hash": hexdigits(i * 5, 16)},
        "pending_approval": i % 97 == 0,
        "quarantined": i % 211 == 0,
        "last_seen_at": "2024-05-01T10:%02d:%02d.%06dZ" % (i // 60 % 60, i % 60, i),
        "labels": {"env": "prod" if i % 3 else "staging"},
    }


def make_pages(count):
    pages = []
    for n in range(count):
        items = [agent(n * PER_PAGE + i) for i in range(PER_PAGE)]
        next_cursor = str(n + 1) if n + 1 < count else None
        pages.append(json.dumps({"items": items, "next_cursor": next_cursor}).encode("utf-8"))
    return pages


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        page = None
        if url.path == "/api/v1/agents":
            try:
                page = int(query.get("cursor", ["0"])[0])
            except ValueError:
                page = None
        pages = self.server.pages
        if page is None or not 0 <= page < len(pages):
            body, status = b'{"code":"not_found","title":"Not Found"}', 404
        else:
            body, status = pages[page], 200
        self.send_response(status)
        self.send_header("content-type", "application/json")
        self.send_header("content-length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=100)
    parser.add_argument("--dump")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.pages = make_pages(args.pages)
    if args.dump:
        for n, body in enumerate(server.pages):
            with open(os.path.join(args.dump, "page-%d.json" % n), "wb") as f:
                f.write(body)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
