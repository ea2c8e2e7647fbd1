"""Reading the display dumps that the program writes (a script's `dump`), for the scenario scripts.

A dump is "ZVKDUMP1", the mode (1 byte), the 768 DAC bytes, the 64,000 frame-buffer
bytes, the 4,000 bytes of text page 0 at B800h, the 4,000 bytes at B000h and the tick
count (32-bit little-endian)."""
import struct

MAGIC = b"ZVKDUMP1"
_DAC = len(MAGIC) + 1
_FRAME = _DAC + 768
_TEXT = _FRAME + 64000
_MONO = _TEXT + 4000
_TICKS = _MONO + 4000
SIZE = _TICKS + 4


class Dump:
    def __init__(self, data):
        self.mode = data[len(MAGIC)]
        self.dac = data[_DAC:_FRAME]       # 256 entries of three 6-bit components
        self.frame = data[_FRAME:_TEXT]    # mode 13h, 320 bytes a row
        self.text = data[_TEXT:_MONO]      # 80 x 25 cells of character and attribute
        self.mono = data[_MONO:_TICKS]
        self.ticks = struct.unpack("<I", data[_TICKS:SIZE])[0]

    def rows(self, cells=None):
        """The 25 rows of characters of a text screen (page 0 unless given), as text."""
        cells = self.text if cells is None else cells
        return [bytes(cells[r * 160:(r + 1) * 160:2]).decode("latin-1") for r in range(25)]

    def attributes(self, cells=None):
        """The set of attribute bytes on a text screen (page 0 unless given)."""
        return set((self.text if cells is None else cells)[1::2])


def dac_rgb(dac, index):
    """The 8-bit (red, green, blue) that DAC entry index shows in the program's pictures."""
    return tuple((dac[3 * index + k] * 255 + 31) // 63 for k in range(3))


def read_dump(path):
    """Returns the Dump in the file; raises ValueError for a file that is not one."""
    data = open(path, "rb").read()
    if data[:len(MAGIC)] != MAGIC or len(data) != SIZE:
        raise ValueError("%s is not a display dump (%d bytes)" % (path, len(data)))
    return Dump(data)
