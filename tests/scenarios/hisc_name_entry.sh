#!/usr/bin/env bash
# A game played to game over makes the high-score table: the 40th game's savings message,
# the congratulations screen, a typed name, then the hall of fame scrolled to the new entry,
# its printout, and the file written in the current form with the entry and the counter.
source "$(dirname "$0")/../scenario_lib.sh"

# An older plain-form file: 99 games far above anything this run can score, a last slot that
# any score beats, and 39 games played, so this one is the 40th.
python3 - <<'PY'
import calendar, os, struct, time
start = calendar.timegm(time.strptime(os.environ["ZVK_START_TIME"], "%Y-%m-%dT%H:%M:%S"))
names = ["The quick brown fox", "jumps over the lazy dog", "PACK MY BOX WITH FIVE", "DOZEN LIQUOR JUGS $10.00"]
out = bytearray(b"PXVHISC\x1a")
for i in range(100):
    score = 5000000 - 1000 * i if i < 99 else -1
    name = names[i % 4].encode() if i < 99 else b"Bottom"
    rec = struct.pack("<iIH", score, start, i + 1) + name.ljust(31, b"\0") + b"[bombs:0]".ljust(51, b"\0")
    assert len(rec) == 92
    out += rec
out += struct.pack("<II", 39, 39)
open("zvkhis.dat", "wb").write(out)
PY

cat > script.txt <<'S'
5 tap Enter
20 hold Space 8
35 hold F10 3
50 dump hey.dump
80 tap Space
95 dump congrats.dump
100 type Fancy Otter
140 tap Enter
170 tap End
185 dump fame.dump
190 down Ctrl
191 tap L
192 up Ctrl
200 tap Enter
230 tap Esc
260 tap Esc
S

status=0
env -u MAIL_NAME -u USERID -u UID -u NETID USER=scenario "$zarvok" --headless --script script.txt --ticks 400 > stdout.txt 2> stderr.txt || status=$?
[[ $status -eq 0 ]] || { cat stderr.txt; fail "exit status $status"; }
for f in hey.dump congrats.dump fame.dump zvkprn.txt; do [[ -s $f ]] || fail "no $f"; done

python3 - <<'PY'
import struct, sys
from scenario_dump import read_dump

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

# The file: current form, the counter twice, the new game in slot 100.
data = open("zvkhis.dat", "rb").read()
if len(data) != 20016: fail("file is %d bytes" % len(data))
if data[:8] != b"ENCHISC\x1a": fail("file magic %r" % data[:8])
plays, check = struct.unpack("<II", data[20008:])
if (plays, check) != (40, 40): fail("play counter %d/%d, not 40" % (plays, check))

from scenario_hisc import unscramble

def text(b):
    return b.split(b"\0")[0].decode("latin-1")

slots = [unscramble(data[8 + 200 * i: 208 + 200 * i]) for i in range(100)]
score, date, wave = struct.unpack("<iIH", slots[99][:10])
name, extra, uid = text(slots[99][10:41]), text(slots[99][41:92]), text(slots[99][92:123])
if name != "Fancy Otter": fail("slot 100 holds the name %r" % name)
if score < 0 or wave < 1: fail("slot 100 holds score %d wave %d" % (score, wave))
if not extra.startswith("[bombs:"): fail("slot 100 extra %r" % extra)
if uid != "scenario": fail("user id %r, not USER's" % uid)
if text(slots[98][10:41]) != "PACK MY BOX WITH FIVE": fail("slot 99 changed")

# The screens, read with glyphs learned from text known to be on the hall of fame.
def frame(path):
    return read_dump(path).frame

def cell(fb, col, row):
    return tuple(fb[((row - 1) * 8 + y) * 320 + (col - 1) * 6 + x] != 0 for y in range(8) for x in range(6))

fame = frame("fame.dump")
names = ["The quick brown fox", "jumps over the lazy dog", "PACK MY BOX WITH FIVE", "DOZEN LIQUOR JUGS $10.00"]
known = {2: (17, "*** Hall Of Fame ***"), 25: (1, "Press any key to continue...")}
for r in range(17):  # slots 83 to 99
    i = 82 + r
    line = ("%2u." % (i + 1))[:3] + "%8u " % (5000000 - 1000 * i) + "%-25.25s/%4u" % (names[i % 4], i + 1) + "  06/15/94"
    known[4 + r] = (1, line)
glyphs = {}
for row, (col, line) in known.items():
    for k, ch in enumerate(line):
        c = col + k
        if row in (13, 14) and c in (27, 28):
            continue  # under the mouse pointer
        m = cell(fame, c, row)
        if glyphs.setdefault(m, ch) != ch:
            fail("row %d column %d: %r looks like %r" % (row, c, ch, glyphs[m]))
if len(set(glyphs.values())) < 40: fail("too few distinct glyphs on the hall of fame")

def read(fb, col, row, n):
    return "".join(glyphs.get(cell(fb, col + k, row), "?") for k in range(n))

row100 = read(fame, 1, 21, 42)
if row100[:3] != "100": fail("slot 100 shows %r" % row100[:3])
if row100[12:37] != "Fancy Otter".ljust(25): fail("slot 100's name column reads %r" % row100[12:37])
if row100[3:12].strip() != str(score): fail("slot 100's score reads %r, the file holds %d" % (row100[3:12], score))
hey = read(frame("hey.dump"), 10, 12, 28)
if hey != "You have now saved $10.00 in": fail("savings message reads %r" % hey)
congrats = read(frame("congrats.dump"), 10, 2, 15)
if congrats != "Congratulations": fail("congratulations screen reads %r" % congrats)

# The printout went to the printer stream.
listing = open("zvkprn.txt", "rb").read().decode("latin-1")
if "High score listing from file:  zvkhis.dat" not in listing: fail("printout lacks its heading")
if "\n100: %8u %-30.30s" % (score, "Fancy Otter") not in listing: fail("printout lacks slot 100")
if not listing.endswith("**** End Of High Score List.\n"): fail("printout is not complete")
PY
echo "hisc_name_entry: ok"
