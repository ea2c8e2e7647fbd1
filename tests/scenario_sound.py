"""The tones in the sound that SDL's disk driver writes (48 kHz, 16-bit mono),
for the scenarios that play through the sound device.

    scenario_sound.py FILE OFFSET HZ...

exits 0 when the file, from byte OFFSET on, holds every tone HZ.
"""
import struct
import sys


def tones(path, offset=0, wanted=(2000, 4000, 5000)):
    """The tones of `wanted` heard in 10 ms stretches that are loud enough."""
    raw = open(path, "rb").read()[offset:]
    samples = struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 2 * 2])
    found = set()
    for start in range(0, len(samples) - 480, 240):
        win = samples[start:start + 480]  # 10 ms
        if max(win) - min(win) < 4000:
            continue
        crossings = sum((a < 0) != (b < 0) for a, b in zip(win, win[1:]))
        hz = crossings * 100 / 2
        # (SDL's disk driver takes its samples a few percent slower than 48 kHz; the
        # sound ring matches its pace, so the file's tones run that much sharp)
        for tone in wanted:
            if abs(hz - tone) < tone * 0.08:
                found.add(tone)
    return found


if __name__ == "__main__":
    wanted = tuple(int(a) for a in sys.argv[3:])
    sys.exit(0 if tones(sys.argv[1], int(sys.argv[2]), wanted) == set(wanted) else 1)
