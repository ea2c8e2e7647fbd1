#!/usr/bin/env bash
# A flight: hold Right, fire, dive to the bottom row and jump to hyperspace. The trace
# shows the first wave set up; the picture shows the beams, the ship at its row in the
# palette's colours and the dotted terrain line in colour 6.
source "$(dirname "$0")/../scenario_lib.sh"

cat > script.txt <<'S'
5 tap Enter
20 down Right
25 hold Space 2
27 dump fire.dump
30 hold Space 2
40 hold Down 40
60 tap Tab
62 hold Space 2
100 shot ship.png
100 dump ship.dump
102 quit
S

_DEBUG=5,trace.txt "$zarvok" --headless --script script.txt > stdout.txt 2> stderr.txt \
  || fail "zarvok exited with status $?"
[[ -f trace.txt ]] || fail "no trace file"

python3 - <<'PY' || exit 1
import sys
from scenario_dump import dac_rgb, read_dump
from scenario_png import read_png

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

trace = open("trace.txt", "rb").read()
for line in (b"\rEntering initwave()...", b"\rEntering resetaliens()...",
             b"\rinitaliens(): wave=1, landers=15, bombers=0, pods=0\n"):
    if line not in trace:
        fail("trace lacks %r" % line)

def readdump(name):
    d = read_dump(name)
    if d.mode != 0x13:
        fail(name + " is not a mode 13h dump")
    return d.dac, d.frame

def readpng(name):
    w, h, pixels = read_png(name)
    if (w, h) != (320, 200):
        fail("%s is %dx%d, not 320x200" % (name, w, h))
    return [bytes(v for px in pixels[y * w:(y + 1) * w] for v in px) for y in range(h)]

# Beams fired at rest height: a run of at least 24 laser-coloured pixels on row 50 + 64 + 6.
dac, screen = readdump("fire.dump")
row = screen[320 * 120:320 * 121]
run = best = 0
for v in row:
    run = run + 1 if 48 <= v <= 63 else 0
    best = max(best, run)
if best < 24:
    fail("no beam on screen row 120 after firing (longest laser run %d)" % best)

# The ship, right-facing, as drawn: '.' transparent.
signs = {'3': 3, '5': 5, 'g': 10, 'c': 11, 'r': 12, 'm': 13, 'y': 14, 'w': 15}
picture = ["rrrr............................", "rrrrrr..........................",
           ".rrrrrrrr..........cccc.........", "..33333333333.....ccccccc.......",
           "..5555555555555555555555555.....", "..mmmmmmmmmmwmwmwmwmwmwmmmmmm...",
           "gggggggyyyyyyyyyyyyyyyyyyyyyyyyy"]
opaque = [(r, c, signs[ch]) for r, line in enumerate(picture) for c, ch in enumerate(line) if ch != '.']

dac, screen = readdump("ship.dump")
found = [(y, x) for y in range(50, 178 - 6) for x in range(1, 319 - 31)
         if all(screen[(y + r) * 320 + x + c] == v for r, c, v in opaque)]
if len(found) != 1:
    fail("expected the ship once in the picture, found it at %s" % found)
y, x = found[0]
if y != 50 + 120:
    fail("ship at screen row %d, not 170 (row 120 after the dive)" % y)

png = readpng("ship.png")
def rgb(index):
    return dac_rgb(dac, index)
def shown(py, px):
    return tuple(png[py][3 * px:3 * px + 3])
for r, c, v in opaque:
    if shown(y + r, x + c) != rgb(v):
        fail("ship pixel (%d,%d) shows %s, not colour %d %s" % (r, c, shown(y + r, x + c), v, rgb(v)))

# Terrain: one dot every 4 columns on the ground rows 88..123 (screen 138..173).
dots = [(py, px) for py in range(50, 178) for px in range(1, 319) if screen[py * 320 + px] == 6]
if any(not 138 <= py <= 173 for py, px in dots):
    fail("colour 6 outside the ground rows")
byphase = [sum(1 for py, px in dots if px % 4 == k) for k in range(4)]
if max(byphase) < 70:
    fail("terrain dots not one per 4 columns: %s" % byphase)
for py, px in dots:
    if shown(py, px) != rgb(6):
        fail("terrain dot at (%d,%d) shows %s, not colour 6 %s" % (px, py, shown(py, px), rgb(6)))
print("flight: ship at screen column %d row %d, %d terrain dots, beam run %d" % (x, y, len(dots), best))
PY
echo "flight: ok"
