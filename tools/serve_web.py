#!/usr/bin/env python3
"""Serves the web build's page folder on 127.0.0.1, each file with its type and compressed with
brotli or gzip, whichever the browser takes (brotli first), and prints the address.

  python3 tools/serve_web.py [--port N] [FOLDER]   (FOLDER: build/web/page; port 0: any free one)

Each file is compressed once, before the address is printed, and again when it changes. Only files inside
the folder are served; anything else is a 404.
"""

import argparse
import gzip
import http.server
import os
import sys
import threading
import urllib.parse

try:
    import brotli
except ImportError:  # Debian's python3-brotli, seen from another Python of the same version
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import brotli
    except ImportError:
        brotli = None

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".json": "application/json",
    ".png": "image/png",
    ".ttf": "font/ttf",
    ".css": "text/css; charset=utf-8",
}
ALREADY_COMPRESSED = {".png"}


class Compressed:
    """Each file's bytes by encoding, made once for each version of the file."""

    def __init__(self):
        self.lock = threading.Lock()
        self.kept = {}

    def get(self, path, encoding):
        stat = os.stat(path)
        key = (path, encoding)
        with self.lock:
            hit = self.kept.get(key)
            if hit and hit[0] == (stat.st_mtime_ns, stat.st_size):
                return hit[1]
        with open(path, "rb") as f:
            body = f.read()
        if encoding == "br":
            body = brotli.compress(body, quality=11)
        elif encoding == "gzip":
            body = gzip.compress(body, compresslevel=9, mtime=0)
        with self.lock:
            self.kept[key] = ((stat.st_mtime_ns, stat.st_size), body)
        return body


def accepted(header):
    """The encodings the request accepts, by name (q=0 refuses one)."""
    names = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        if params.strip().replace(" ", "") in ("q=0", "q=0.0", "q=0.00", "q=0.000"):
            continue
        names.add(name.strip().lower())
    return names


def handler_for(root, compressed):
    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "HaulageServe"

        def log_message(self, *args):
            pass

        def do_HEAD(self):
            self.answer(head=True)

        def do_GET(self):
            self.answer(head=False)

        def answer(self, head):
            rel = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip("/") or "index.html"
            path = os.path.realpath(os.path.join(root, rel))
            if os.path.commonpath([root, path]) != root or not os.path.isfile(path):
                self.send_error(404, "not part of the game")
                return
            ext = os.path.splitext(path)[1].lower()
            encoding = "identity"
            if ext not in ALREADY_COMPRESSED:
                took = accepted(self.headers.get("Accept-Encoding"))
                if "br" in took and brotli is not None:
                    encoding = "br"
                elif "gzip" in took:
                    encoding = "gzip"
            body = compressed.get(path, encoding)
            self.send_response(200)
            self.send_header("Content-Type", TYPES.get(ext, "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            if encoding != "identity":
                self.send_header("Content-Encoding", encoding)
            self.send_header("Vary", "Accept-Encoding")
            self.send_header("Cache-Control", "no-cache")
            self.send_header("X-Content-Type-Options", "nosniff")
            self.end_headers()
            if not head:
                self.wfile.write(body)

    return Handler


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=os.path.join(here, "build", "web", "page"))
    parser.add_argument("--port", type=int, default=8080)
    args = parser.parse_args()
    root = os.path.realpath(args.folder)
    if not os.path.isfile(os.path.join(root, "index.html")):
        print(f"serve_web: {root} holds no page (build it: cmake --build --preset web)", file=sys.stderr)
        return 2
    compressed = Compressed()
    # Each file is compressed before the first visit asks for it (brotli's best takes seconds
    # for the game's module).
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if os.path.isfile(path) and os.path.splitext(name)[1].lower() not in ALREADY_COMPRESSED:
            for encoding in (["br"] if brotli is not None else []) + ["gzip"]:
                compressed.get(path, encoding)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler_for(root, compressed))
    print(f"Haulage is served at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops it)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
