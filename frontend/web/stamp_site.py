#!/usr/bin/env python3
"""Finishes a built site: favicon.ico from the drawn PNG icons, and the
service worker's stamp: the version and each file's SHA-256, so that the
worker keeps exactly this build's files and knows when another replaces it.

    stamp_site.py SITE RELEASE
"""
import hashlib
import json
import os
import struct
import sys

SW = 'zarvok-sw.js'


def favicon(site, sizes):
    """An .ico whose images are the PNGs themselves (read by every current browser)."""
    pngs = [open(os.path.join(site, 'icon-%d.png' % n), 'rb').read() for n in sizes]
    head = struct.pack('<HHH', 0, 1, len(pngs))
    offset = len(head) + 16 * len(pngs)
    entries, data = b'', b''
    for n, png in zip(sizes, pngs):
        entries += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(os.path.join(site, 'favicon.ico'), 'wb') as f:
        f.write(head + entries + data)


def main():
    site, release = sys.argv[1], sys.argv[2]
    favicon(site, (16, 32, 48))
    files = {}
    for name in sorted(os.listdir(site)):
        if name == SW or name.endswith(('.gz', '.br')):
            continue
        with open(os.path.join(site, name), 'rb') as f:
            files[name] = hashlib.sha256(f.read()).hexdigest()
    build = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()[:10]
    path = os.path.join(site, SW)
    text = open(path).read()
    for key, value in (("'@VERSION@'", json.dumps('%s+%s' % (release, build))),
                       ("'@FILES@'", json.dumps(files, indent=1))):
        if key not in text:
            sys.exit('stamp_site: %s holds no %s' % (SW, key))
        text = text.replace(key, value)
    with open(path, 'w') as f:
        f.write(text)
    print('version %s+%s, %d files' % (release, build, len(files)))


if __name__ == '__main__':
    main()
