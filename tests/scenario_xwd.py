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
    for y in range(h):
        vals = struct.unpack_from(end + "%dI" % w, data, y * bpl)
        rows.append([tuple((v & m) >> s for m, s in zip(masks, shifts)) for v in vals])
    return w, h, rows
