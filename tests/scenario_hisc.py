"""Hall-of-fame files for the scenarios. `python3 -m scenario_hisc FILE` writes 98 entries
("Old 0" at 5,000,000 down to "Old 97", 1,000 apart, dated at the fixed start time) and two
empty slots, with 7 games played; unscramble reads a stored slot back."""
import calendar
import os
import struct
import sys
import time



def unscramble(b):
    """A slot as stored, in the clear (the same constants as hisc_scramble)."""
    key, addends, out = 0x5C, [0x3A71, 0x1D0B, 0x7E25, 0x0C93, 0x61F7, 0x2B4D, 0x4E19], bytearray()
    for i, v in enumerate(b):
        out.append(v ^ key)
        key = (key + addends[i % 7]) & 0xFF
    return bytes(out)


def table():
    # The scenarios' fixed start time (tests/start_time.sh), as the PC's seconds.
    start = calendar.timegm(time.strptime(os.environ["ZVK_START_TIME"], "%Y-%m-%dT%H:%M:%S"))
    out = bytearray(b"PXVHISC\x1a")
    for i in range(100):
        score = 5000000 - 1000 * i if i < 98 else -1
        out += struct.pack("<iIH", score, start, i + 1) + (b"Old %d" % i).ljust(31, b"\0") + b"".ljust(51, b"\0")
    out += struct.pack("<II", 7, 7)
    return bytes(out)


if __name__ == "__main__":
    open(sys.argv[1], "wb").write(table())
