#!/usr/bin/env python3
"""Serves the analysis page on localhost.

By default every response carries the two headers of cross-origin
isolation (Cross-Origin-Opener-Policy: same-origin and
Cross-Origin-Embedder-Policy: require-corp), under which the browser grants
shared memory and so the threaded engine. --no-isolation leaves them off, as
a plain static server would, and the page falls back to the single-threaded
engine.
"""
import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolation = True
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".css": "text/css",
        ".txt": "text/plain; charset=utf-8",
        ".html": "text/html; charset=utf-8",
    }

    def end_headers(self):
        if self.isolation:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        # A page rebuilt while it is open is loaded afresh.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory", nargs="?", default="build/web", help="the folder to serve (build/web)")
    parser.add_argument("--port", type=int, default=8000, help="the port, 0 for any free one (8000)")
    parser.add_argument("--bind", default="127.0.0.1", help="the address to listen on (127.0.0.1)")
    parser.add_argument("--no-isolation", action="store_true", help="leave the isolation headers off")
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    args = parser.parse_args()

    if not os.path.isfile(os.path.join(args.directory, "index.html")):
        print(f"serve.py: {args.directory}/index.html is missing; build the page with `make web`", file=sys.stderr)
        return 1
    handler = type("PageHandler", (Handler,), {"isolation": not args.no_isolation})
    handler = functools.partial(handler, directory=args.directory)
    with http.server.ThreadingHTTPServer((args.bind, args.port), handler) as server:
        server.quiet = args.quiet
        host, port = server.server_address[:2]
        mode = "cross-origin isolated" if not args.no_isolation else "without isolation"
        print(f"Serving {args.directory} {mode} at http://{host}:{port}/", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
