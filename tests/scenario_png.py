"""Reading the PNG files that the program writes, for the scenario scripts."""
import struct
import zlib


def _unfilter(raw, width, height, bpp):
    stride, prev, pos, lines = width * bpp, bytearray(width * bpp), 0, []
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        lines.append(line)
        prev = line
    return lines


def read_png(path):
    """Returns (width, height, pixels): pixels row by row as (red, green, blue) tuples.

    Takes 8-bit grey, RGB, palette and RGBA images without interlacing; raises
    ValueError for anything else."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + " is not a PNG file")
    pos, idat, plte, header = 8, b"", b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body[:13])
        elif kind == b"PLTE":
            plte = body
        elif kind == b"IDAT":
            idat += body
    if header is None:
        raise ValueError(path + " has no header")
    width, height, depth, ctype, _, _, interlace = header
    bpp = {0: 1, 2: 3, 3: 1, 6: 4}.get(ctype)
    if depth != 8 or bpp is None or interlace:
        raise ValueError("%s: depth %d, colour type %d, interlace %d not read" % (path, depth, ctype, interlace))
    pixels = []
    for line in _unfilter(zlib.decompress(idat), width, height, bpp):
        for x in range(width):
            if ctype == 3:
                pixels.append(tuple(plte[3 * line[x]:3 * line[x] + 3]))
            elif ctype == 0:
                pixels.append((line[x],) * 3)
            else:
                pixels.append(tuple(line[x * bpp:x * bpp + 3]))
    return width, height, pixels
