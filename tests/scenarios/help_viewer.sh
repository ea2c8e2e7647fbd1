#!/usr/bin/env bash
# F1 in play shows the shipped readme.zvk in yellow on blue, Page Down moves it
# by 24 lines, Esc returns to the game's palette; without the file the viewer
# says so. The help text itself fits the 80-column window.
source "$(dirname "$0")/../scenario_lib.sh"

readme="$src/data/readme.zvk"
[[ -s $readme ]] || fail "no data/readme.zvk"
! grep -q $'\t' "$readme" || fail "readme.zvk has tabs"
awk 'length > 80 { print FNR; exit 1 }' "$readme" > /dev/null || fail "readme.zvk has lines over 80 columns"

cat > script.txt <<'S'
5 tap Enter
20 dump play.dump
30 tap F1
40 dump page1.dump
42 tap PgDn
50 dump page2.dump
52 tap Esc
60 dump back.dump
70 tap Esc
S

mkdir with without
cp "$readme" with/readme.zvk
(cd with && "$zarvok" --headless --script ../script.txt --ticks 300 > out.txt 2>&1) || fail "run with the file exited with $?"
(cd without && "$zarvok" --headless --script ../script.txt --ticks 300 > out.txt 2>&1) || fail "run without the file exited with $?"

python3 - "$work" "$readme" <<'PY' || exit 1
import sys, os
from scenario_dump import read_dump
work, readme = sys.argv[1], sys.argv[2]
lines = open(readme, encoding='latin-1').read().split('\n')

def load(path):
    d = read_dump(os.path.join(work, path))
    return d.mode, d.dac, d.rows(), d.attributes()

def fail(msg):
    sys.exit("FAIL: " + msg)

play = load('with/play.dump')
page1, page2, back = (load('with/' + n) for n in ('page1.dump', 'page2.dump', 'back.dump'))
if page1[0] != 3: fail("F1 did not switch to text mode")
for r in range(25):
    if page1[2][r] != lines[r].ljust(80): fail(f"row {r + 1} shows {page1[2][r].rstrip()!r}, not {lines[r]!r}")
    if page2[2][r] != lines[r + 24].ljust(80): fail(f"after Page Down row {r + 1} shows {page2[2][r].rstrip()!r}")
if page1[3] != {0x1E}: fail(f"text not all yellow on blue: {sorted(page1[3])}")
if back[0] != 0x13: fail("Esc did not return to mode 13h")
if back[1] != play[1]: fail("the game's palette did not come back")

missing = load('without/page1.dump')
if missing[2][0].rstrip() != "filevue: file 'readme.zvk' not found": fail(f"missing file shows {missing[2][0]!r}")
if missing[2][1].rstrip() != "Press any key...": fail(f"second row shows {missing[2][1]!r}")
if load('without/page2.dump')[0] != 0x13: fail("a key did not leave the missing-file message")
print("help_viewer: ok")
PY
