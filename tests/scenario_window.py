"""Waits until a window shows a picture, for the scenarios that drive a window.

    scenario_window.py SECONDS WID OUT.xwd CHECK [ARGS...]

takes the window's picture (xwd) every 50 ms until CHECK holds for it, keeps
that picture in OUT.xwd and exits 0; after SECONDS (times ZVK_WAIT_SCALE)
it says what it last saw and exits 1. The checks:

    title REF.png X Y W H [exact|lit]  the 320 x 200 picture REF fills the window
                        rectangle X Y W H (98% of its pixels at their block
                        centres; lit: where REF is lit the window is, for a
                        picture under the CRT look), and the window is black
                        outside the rectangle
    playfield           the game's black playfield where the title has its pattern
                        (960 x 720)
    sign, nosign        the paused sign is shown, or not (960 x 720)
    signwidth N         the front end's sign (volume, clip), N pixels of the 320 x 200
                        picture wide, is shown (960 x 720)
    changed N           N pictures, each different from the one before
"""
import hashlib
import os
import struct
import subprocess
import sys
import time

import scenario_png


class Shot:
    """An xwd picture (32 bits a pixel), read a pixel at a time."""

    def __init__(self, data):
        f = struct.unpack(">25I", data[:100])
        header, self.w, self.h, order, bpp, self.bpl = f[0], f[4], f[5], f[7], f[11], f[12]
        if bpp != 32:
            raise ValueError("%d bits a pixel, expected 32" % bpp)
        self.data = memoryview(data)[header + f[19] * 12:]
        self.word = struct.Struct("<I" if order == 0 else ">I")
        self.masks = f[14:17]
        self.shifts = [(m & -m).bit_length() - 1 for m in self.masks]

    def pixel(self, x, y):
        v = self.word.unpack_from(self.data, y * self.bpl + 4 * x)[0]
        return tuple((v & m) >> s for m, s in zip(self.masks, self.shifts))


def grab(wid):
    out = subprocess.run(["xwd", "-silent", "-id", wid], capture_output=True)
    return out.stdout if out.returncode == 0 and len(out.stdout) > 100 else None


def title(ref_path, x, y, w, h, mode="exact"):
    rw, rh, ref = scenario_png.read_png(ref_path)
    x, y, w, h = int(x), int(y), int(w), int(h)

    def check(shot):
        same = total = 0
        for py in range(rh):
            wy = y + (2 * py + 1) * h // (2 * rh)
            if wy >= shot.h:  # below the screen (a title bar pushed it down)
                continue
            for px in range(rw):
                want = ref[py * rw + px]
                got = shot.pixel(x + (2 * px + 1) * w // (2 * rw), wy)
                total += 1
                if mode == "lit":
                    same += sum(got) > 0 if sum(want) > 0 else 1
                else:
                    same += got == want
        share = same / max(total, 1)
        outside = [(sx, sy) for sy in range(0, shot.h, 7) for sx in range(0, shot.w, 7)
                   if not (x <= sx < x + w and y <= sy < y + h)]
        lit = sum(shot.pixel(sx, sy) != (0, 0, 0) for sx, sy in outside)
        return share >= 0.98 and lit == 0, "%.1f%% of %s at %d,%d %dx%d, %d lit samples outside it" % (
            share * 100, ref_path, x, y, w, h, lit)
    return check


def playfield():
    def check(shot):
        black = sum(shot.pixel(x, y) == (0, 0, 0) for y in range(200, 500, 4) for x in range(260, 940, 4))
        return black >= 0.9 * 75 * 170, "%d of %d black samples where the playfield is" % (black, 75 * 170)
    return check


def sign_shown(shot):
    """The paused sign: twice its 64 x 24 size, centred, 16 pixels down in 960 x 720."""
    frame = [shot.pixel(x, 16) for x in range(416, 544)] + [shot.pixel(416, y) for y in range(16, 64)]
    inside = [shot.pixel(x, y) for y in (20, 60) for x in range(420, 430)]
    return all(p == (0xC0, 0xC0, 0xC0) for p in frame) and all(p == (0x20, 0x20, 0x20) for p in inside)


def sign(shown):
    def check(shot):
        return sign_shown(shot) == shown, "the paused sign " + ("missing" if shown else "still there")
    return check


def sign_width(n):
    # Its frame's top edge is row 16 of the picture (window rows 58 to 60), centred.
    left, right = 3 * ((320 - int(n)) // 2), 3 * ((320 - int(n)) // 2 + int(n))
    frame = (0xC0, 0xC0, 0xC0)

    def check(shot):
        edge = [shot.pixel(x, 59) for x in range(left + 3, right - 3)]
        ok = all(p == frame for p in edge) and shot.pixel(left - 3, 59) != frame and shot.pixel(right + 2, 59) != frame
        return ok, "no sign %s pixels wide (%d of %d frame pixels)" % (n, sum(p == frame for p in edge), len(edge))
    return check


def changed(n):
    seen = []

    def check(shot):
        digest = hashlib.sha1(shot.data).digest()
        if not seen or seen[-1] != digest:
            seen.append(digest)
        return len(seen) > int(n), "%d different pictures" % (len(seen) - 1)
    return check


CHECKS = {"title": title, "playfield": playfield, "sign": lambda: sign(True),
          "nosign": lambda: sign(False), "signwidth": sign_width, "changed": changed}


def main(argv):
    seconds = float(argv[1]) * float(os.environ.get("ZVK_WAIT_SCALE", "1"))
    wid, out, name, args = argv[2], argv[3], argv[4], argv[5:]
    check = CHECKS[name](*args)
    end = time.monotonic() + seconds
    last = "no picture of window %s" % wid
    while True:
        data = grab(wid)
        if data is not None:
            ok, last = check(Shot(data))
            if ok:
                with open(out, "wb") as f:
                    f.write(data)
                return 0
        if time.monotonic() > end:
            print("FAIL: waited %g s for the window to pass '%s'; it showed %s" % (seconds, " ".join(argv[4:]), last))
            return 1
        time.sleep(0.05)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
