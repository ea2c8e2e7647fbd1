"""Reading the window pictures that xwd writes (32 bits a pixel), for the scenario scripts."""
import struct


def read_xwd(path):
    """Returns (width, height, rows): rows of (red, green, blue) tuples."""
    d = open(path, "rb").read()
    f = struct.unpack(">25I", d[:100])
    header, w, h, order, bpp, bpl = f[0], f[4], f[5], f[7], f[11], f[12]
    masks, ncolors = f[14:17], f[19]
    if bpp != 32:
        raise ValueError("%s: %d bits a pixel, expected 32" % (path, bpp))
    data = d[header + ncolors * 12:]
    end = "<" if order == 0 else ">"
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    rows = []
    if all(m == 0xFF << s and s % 8 == 0 for m, s in zip(masks, shifts)):
        # Each colour a byte of its own: the rows sliced by byte, not decoded a pixel at a time.
        at = [s // 8 if order == 0 else 3 - s // 8 for s in shifts]
        for y in range(h):
            row = data[y * bpl:y * bpl + 4 * w]
            rows.append(list(zip(row[at[0]::4], row[at[1]::4], row[at[2]::4])))
        return w, h, rows
    for y in range(h):
        vals = struct.unpack_from(end + "%dI" % w, data, y * bpl)
        rows.append([tuple((v & m) >> s for m, s in zip(masks, shifts)) for v in vals])
    return w, h, rows


def lit_box(rows, w, h):
    """The smallest rectangle (x, y, w, h) holding every pixel that is not black."""
    ys = [y for y in range(h) if any(p != (0, 0, 0) for p in rows[y])]
    xs = [x for x in range(w) if any(rows[y][x] != (0, 0, 0) for y in ys)]
    if not xs:
        return None
    return xs[0], ys[0], xs[-1] - xs[0] + 1, ys[-1] - ys[0] + 1


def share_showing(rows, rx, ry, rw, rh, picture, visible_h=None):
    """Share of the 320 x 200 picture's pixels whose block centre in the window
    rectangle (rx, ry, rw, rh) shows the pixel's colour (rows below visible_h
    are off the screen and not counted)."""
    same = total = 0
    for y in range(200):
        wy = ry + (2 * y + 1) * rh // 400
        if visible_h is not None and wy >= visible_h:
            continue
        for x in range(320):
            total += 1
            same += rows[wy][rx + (2 * x + 1) * rw // 640] == picture[y][x]
    return same / max(total, 1)
