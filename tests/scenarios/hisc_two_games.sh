#!/usr/bin/env bash
# Two games at the PC's real speed in one directory, whose name entries interleave: both read
# the table when their high-score screens open, then A saves, then B. Each save reads the file
# again under its lock, so the table ends as if the two had been entered one after the other:
# both entries (A's first, B's below it among equal scores) and both games counted.
source "$(dirname "$0")/../scenario_lib.sh"

# 98 entries far above anything these games score and two last slots any score beats.
python3 -m scenario_hisc zvkhis.dat

# Game over by tick 80 (about 4.4 s), the name typed at 100; A enters it at 140 (7.7 s), B at
# 160 (8.8 s): both reads come before either save, by more than a second either way.
cat > a.txt <<'S'
5 tap Enter
20 hold F10 3
80 tap Space
100 type Game A
140 tap Enter
170 tap Esc
190 tap Esc
S
sed 's/Game A/Game B/; s/^140 /160 /' a.txt > b.txt

"$zarvok" --headless --realtime --script a.txt --ticks 220 > a.out 2> a.err & a=$!
sleep 0.3
"$zarvok" --headless --realtime --script b.txt --ticks 220 > b.out 2> b.err || { cat b.err; fail "game B failed"; }
wait $a || { cat a.err; fail "game A failed"; }

python3 - <<'PY'
import struct, sys
def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)
d = open("zvkhis.dat", "rb").read()
if len(d) != 20016 or d[:8] != b"ENCHISC\x1a": fail("file of %d bytes, magic %r" % (len(d), d[:8]))
plays = struct.unpack("<II", d[20008:])
if plays != (9, 9): fail("play counter %r, not 7 + 2" % (plays,))
from scenario_hisc import unscramble
slots = [unscramble(d[8 + 200 * i: 208 + 200 * i]) for i in range(100)]
names = [s[10:41].split(b"\0")[0].decode("latin-1") for s in slots]
scores = [struct.unpack("<i", s[:4])[0] for s in slots]
for i in range(98):
    if names[i] != "Old %d" % i: fail("slot %d holds %r" % (i + 1, names[i]))
new = [(names[i], scores[i]) for i in (98, 99)]
if sorted(n for n, _ in new) != ["Game A", "Game B"]: fail("the last slots hold %r" % new)
if scores[98] < scores[99]: fail("the last slots are out of order: %r" % new)
if scores[98] == scores[99] and names[98] != "Game A": fail("equal scores, but B's entry came first")
print("entries kept:", new)
PY
ls -A | grep -q '^\.zvkhis' && fail "temporary files left: $(ls -A)"
echo "hisc_two_games: ok"
