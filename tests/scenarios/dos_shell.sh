#!/usr/bin/env bash
# F9 in play opens a command prompt in text mode with the reminder and the
# directory; pwd answers there; exit returns to the game's palette and play
# goes on. A second F9, from the pause, shows the same prompt, and on exit the
# picture and palette come back byte for byte.
source "$(dirname "$0")/../scenario_lib.sh"

cat > script.txt <<'S'
5 tap Enter
20 dump play0.dump
30 tap F9
45 type pwd
46 tap Enter
60 dump shell1.dump
62 type exit
64 tap Enter
80 dump play1.dump
90 dump play2.dump
100 tap P
120 dump paused.dump
122 tap F9
140 dump shell2.dump
142 type exit
144 tap Enter
160 dump back.dump
170 tap P
190 dump play3.dump
200 tap Esc
S

# PXV=1: the heartbeat pixel at (0, 0) counts frames, so "play goes on" can be seen.
env -u PROMPT PXV=1 COMSPEC=/bin/sh "$zarvok" --headless --script script.txt --ticks 400 \
  > stdout.txt 2> stderr.txt || fail "exited with status $? ($(tail -3 stderr.txt))"

python3 - "$work" <<'PY' || exit 1
import sys, os
from scenario_dump import read_dump
work = sys.argv[1]

def load(name):
    d = read_dump(os.path.join(work, name))
    return d.mode, d.dac, d.frame, d.rows()

def fail(msg):
    sys.exit("FAIL: " + msg)

play0, shell1, play1, play2 = (load(n) for n in ('play0.dump', 'shell1.dump', 'play1.dump', 'play2.dump'))
paused, shell2, back, play3 = (load(n) for n in ('paused.dump', 'shell2.dump', 'back.dump', 'play3.dump'))

# The prompt in text mode: reminder, then the directory with ">", the typed pwd and its answer.
if shell1[0] != 3: fail(f"shell1 is in mode {shell1[0]:#x}, not text mode")
rows = [r.rstrip() for r in shell1[3]]
if rows[0] != "Type <Exit> to return...": fail(f"first row is {rows[0]!r}")
if rows[1] != work + ">pwd": fail(f"second row is {rows[1]!r}, not {work + '>pwd'!r}")
if rows[2] != work: fail(f"pwd answered {rows[2]!r}")
if rows[3] != "Type <Exit> to return...": fail(f"no new prompt after pwd: {rows[3]!r}")

# Back in play: mode 13h, the game's palette byte for byte, and frames counted on.
for name, d in (('play1', play1), ('play2', play2)):
    if d[0] != 0x13: fail(f"{name} is in mode {d[0]:#x}")
    if d[1] != play0[1]: fail(f"{name}'s palette differs from the one before the shell")
if play1[2][0] == play2[2][0]: fail("the heartbeat pixel did not move after the shell: play stopped")

# The second prompt is the first one, the reminder only once.
if shell2[0] != 3: fail("the second F9 did not open text mode")
rows2 = [r.rstrip() for r in shell2[3]]
if rows2[0] != rows[0] or rows2[1] != work + ">": fail(f"second prompt differs: {rows2[:2]!r}")
if rows2[2] != "": fail(f"second prompt has more rows: {rows2[2]!r}")

# From the pause: the palette and the picture come back byte for byte. The pause
# prints "Paused!" in a new colour at every tick, so only its letters may differ,
# and only in their colour (9..15).
if back[0] != 0x13: fail("not back in mode 13h after the second shell")
if back[1] != paused[1]: fail("palette not restored after the second shell")
box = lambda i: 136 <= i % 320 < 192 and 104 <= i // 320 < 112
for i, (a, b) in enumerate(zip(paused[2], back[2])):
    if a != b and not (box(i) and 9 <= a <= 15 and 9 <= b <= 15):
        fail(f"pixel ({i % 320}, {i // 320}) is {b}, was {a} before the shell")
if play3[2][0] == back[2][0]: fail("the heartbeat pixel did not move after resuming")
print("dos_shell: ok")
PY
