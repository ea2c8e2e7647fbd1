#!/usr/bin/env python3
"""Serves the browser edition's site as a host should: each file's .br or .gz
twin when the browser accepts it (built beside it by build.sh), the right
Content-Type (application/wasm, so the browser compiles while it downloads),
revalidated caching with an ETag per encoding, Vary: Accept-Encoding and the
site's Content-Security-Policy.

    serve.py DIR [--port N] [--bind ADDR]
"""
import argparse
import email.utils
import hashlib
import http.server
import os
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.txt': 'text/plain; charset=utf-8',
    '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json',
    '.png': 'image/png',
    '.ico': 'image/x-icon',
}
# Best first; the build writes .br only where the brotli tool is installed.
ENCODINGS = (('br', '.br'), ('gzip', '.gz'))

# The page's own files and nothing else; WebAssembly may be compiled.
# (index.html carries the same policy as a meta tag, for hosts that send none.)
CSP = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:; "
       "img-src 'self'; style-src 'self'; object-src 'none'; base-uri 'none'; "
       "form-action 'none'; frame-ancestors 'none'")


def accepted(header):
    """The content codings an Accept-Encoding header allows (q > 0)."""
    ok = set()
    for part in (header or '').split(','):
        name, _, params = part.strip().partition(';')
        q = 1.0
        for p in params.split(';'):
            k, _, v = p.strip().partition('=')
            if k == 'q':
                try:
                    q = float(v)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            ok.add(name.strip().lower())
    return ok


class Counted:
    """The connection's output, counting the bytes that go out (headers too)."""

    def __init__(self, f):
        self.f, self.sent = f, 0

    def write(self, data):
        self.sent += len(data)
        return self.f.write(data)

    def __getattr__(self, name):
        return getattr(self.f, name)


class Site(http.server.BaseHTTPRequestHandler):
    root = '.'
    protocol_version = 'HTTP/1.1'

    def version_string(self):
        return 'zarvok-serve'

    def setup(self):
        super().setup()
        self.wfile = Counted(self.wfile)

    def log_request(self, code='-', size='-'):
        pass  # one line per answer, once it is sent (below)

    def log_message(self, fmt, *args):
        if not self.server.quiet:
            sys.stderr.write('%s %s\n' % (self.address_string(), fmt % args))

    def handle_one_request(self):
        start, self.command = self.wfile.sent, None
        super().handle_one_request()
        if self.command and not self.server.quiet:
            sys.stderr.write('%s %s %s %s %s bytes\n' % (self.address_string(), self.command, self.path,
                             getattr(self, 'answered', '-'), self.wfile.sent - start))
            sys.stderr.flush()

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def plain(self, code, text):
        data = text.encode()
        self.answered = '%d identity' % code
        self.send_response(code)
        self.send_header('Content-Type', 'text/plain; charset=utf-8')
        self.send_header('Content-Length', str(len(data)))
        self.send_header('Content-Security-Policy', CSP)
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(data)

    def answer(self, body):
        rel = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path).lstrip('/') or 'index.html'
        full = os.path.realpath(os.path.join(self.root, rel))
        ext = os.path.splitext(full)[1]
        if (not full.startswith(self.root + os.sep) or not os.path.isfile(full) or
                ext in ('.gz', '.br')):
            self.plain(404, 'Not found\n')
            return
        wanted = accepted(self.headers.get('Accept-Encoding'))
        path, coding = full, None
        for name, suffix in ENCODINGS:
            if name in wanted and os.path.isfile(full + suffix):
                path, coding = full + suffix, name
                break
        st = os.stat(path)
        etag = '"%s"' % hashlib.sha1(('%s %d %d' % (path, st.st_size, st.st_mtime_ns)).encode()).hexdigest()[:20]
        compressible = any(os.path.isfile(full + s) for _, s in ENCODINGS)

        fresh = etag in (self.headers.get('If-None-Match') or '')
        self.answered = '%d %s' % (304 if fresh else 200, coding or 'identity')
        self.send_response(304 if fresh else 200)
        self.send_header('Content-Type', TYPES.get(ext, 'application/octet-stream'))
        if coding:
            self.send_header('Content-Encoding', coding)
        if compressible:
            self.send_header('Vary', 'Accept-Encoding')
        # The names carry no version: a browser keeps each file but asks before
        # using it again (a 304 costs a few hundred bytes). The service worker
        # keeps the site for offline play itself.
        self.send_header('Cache-Control', 'no-cache')
        self.send_header('ETag', etag)
        self.send_header('Last-Modified', email.utils.formatdate(st.st_mtime, usegmt=True))
        self.send_header('Content-Security-Policy', CSP)
        self.send_header('X-Content-Type-Options', 'nosniff')
        self.send_header('Referrer-Policy', 'no-referrer')
        if fresh:
            self.end_headers()
            return
        self.send_header('Content-Length', str(st.st_size))
        self.end_headers()
        if body:
            with open(path, 'rb') as f:
                while True:
                    chunk = f.read(65536)
                    if not chunk:
                        break
                    self.wfile.write(chunk)


def main():
    ap = argparse.ArgumentParser(description='Serves the browser edition of Zarvok.')
    ap.add_argument('root')
    ap.add_argument('--port', type=int, default=8080)
    ap.add_argument('--bind', default='127.0.0.1')
    ap.add_argument('--quiet', action='store_true', help='no line per request (each says the bytes it sent)')
    a = ap.parse_args()
    Site.root = os.path.realpath(a.root)
    server = http.server.ThreadingHTTPServer((a.bind, a.port), Site)
    server.daemon_threads = True
    server.quiet = a.quiet
    # The port it listens on (0 asks for any free one), for whoever started it.
    print('serving %s on http://%s:%d/' % (Site.root, a.bind, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
