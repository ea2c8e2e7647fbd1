#!/usr/bin/env bash
# Text by the label, play by the position, on a French keyboard (setxkbmap fr)
# with "bind = W Up": in play the keys labelled Q and W (the places of A and Z)
# reach the game as A and Z; in the name entry the keys labelled "azerty" type
# azerty, the bound W place (labelled Z) included. The recording holds the name
# as "type" lines, and a headless replay of it stores the same name.
source "$(dirname "$0")/../scenario_x.sh"
source "$(dirname "$0")/../scenario_lib.sh"
if ! command -v Xvfb > /dev/null; then
  echo "skipped: Xvfb is not installed"
  exit 77
fi
command -v setxkbmap > /dev/null || { echo "skipped: setxkbmap is not installed"; exit 77; }
for tool in xdotool python3; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done
printf 'leak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\n' > lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_CONFIG_HOME=$work/config
mkdir -p config/zarvok
echo "bind = W Up" > config/zarvok/zarvok.conf
unset XDG_PICTURES_DIR

# A table whose last slot any score beats, so the game ends in the name entry.
python3 - <<'PY'
import calendar, os, struct, time
start = calendar.timegm(time.strptime(os.environ["ZVK_START_TIME"], "%Y-%m-%dT%H:%M:%S"))
out = bytearray(b"PXVHISC\x1a")
for i in range(100):
    score = 5000000 - 1000 * i if i < 99 else -1
    out += struct.pack("<iIH", score, start, i + 1) + b"Somebody".ljust(31, b"\0") + b"[bombs:0]".ljust(51, b"\0")
out += struct.pack("<II", 1, 1)
open("table.dat", "wb").write(out)
PY
mkdir -p live replay refdir
printf '10 shot ref.png\n11 quit\n' > ref.txt
"$zarvok" --headless --start-time "$ZVK_START_TIME" --data-dir refdir --script ref.txt > /dev/null 2>&1 ||
  fail "the headless reference run failed"
cp table.dat live/zvkhis.dat
cp table.dat replay/zvkhis.dat

cat > session.sh <<'SESSION'
set -u
zarvok=$1
fail() { echo "FAIL: $*"; exit 1; }
setxkbmap fr 2> xkb.txt || { echo "setxkbmap: $(cat xkb.txt)"; exit 77; }
# The key at the place of Q must now be labelled a.
xkbcomp "$DISPLAY" - 2> /dev/null | grep -A2 'key <AD01>' | grep -q 'symbols.*\[ *a,' ||
  fail "the X server kept its keymap ($(setxkbmap -query | grep layout)) after setxkbmap fr"
play="q w"
echo "layout: $(setxkbmap -query | awk '/^layout:/ {print $2}')"
picture() { python3 -m scenario_window 10 "$wid" "$@" || exit 1; }
SDL_RENDER_DRIVER=$ZVK_RENDERER SDL_AUDIODRIVER=dummy \
  "$zarvok" --start-time "$ZVK_START_TIME" --data-dir live --record rec.txt > out.txt 2> err.txt &
pid=$!
await_window "$pid" err.txt
xdotool windowfocus --sync "$wid"
picture /dev/null title ref.png 0 0 960 720
xdotool key --window "$wid" Return   # a game starts
picture /dev/null playfield
# By label (q and w on fr): the places of A and Z.
xdotool key --window "$wid" --delay 200 $play $play
xdotool keydown --window "$wid" F10; sleep 0.3; xdotool keyup --window "$wid" F10   # held over a few ticks, as the game reads it
sleep $((3 * ZVK_WAIT_SCALE))         # the game over, then the first screen after it
xdotool key --window "$wid" space
sleep $((3 * ZVK_WAIT_SCALE))         # the congratulations and the name field
xdotool type --window "$wid" --delay 150 azertyw
xdotool key --window "$wid" Return
sleep $((2 * ZVK_WAIT_SCALE))
xdotool windowclose "$wid"
wait "$pid"
status=$?
[[ $status == 0 ]] || fail "closing the window ended zarvok with status $status: $(cat err.txt)"
SESSION

status=0
with_x 120 bash session.sh "$zarvok" > session.txt 2>&1 || status=$?
cat session.txt
[[ $status == 77 ]] && { echo "skipped: setxkbmap cannot set the French layout"; exit 77; }
[[ $status == 0 ]] || { grep -q '^FAIL' session.txt || echo "FAIL: the X session ended with status $status"; exit 1; }

"$zarvok" --headless --start-time "$ZVK_START_TIME" --data-dir replay --script rec.txt > replay.txt 2>&1 ||
  fail "the replay failed: $(cat replay.txt)"

python3 - <<'PY'
import struct, sys

def fail(msg):
    print("FAIL: " + msg)
    print(open("rec.txt").read())
    sys.exit(1)

rec = [l.split() for l in open("rec.txt") if l.strip() and not l.startswith("#")]
keys = [l[2] for l in rec if len(l) >= 3 and l[1] in ("tap", "down", "hold")]
typed = "".join(l.split(" ", 2)[2].rstrip("\n") for l in open("rec.txt") if len(l.split(" ", 2)) == 3 and l.split(" ", 2)[1] == "type")
# Play by position: the keys labelled q and w are A and Z.
if "A" not in keys or "Z" not in keys:
    fail("play keys recorded as %s" % keys)
if "Q" in keys or "W" in keys:
    fail("play keys by label: %s" % keys)
if typed != " azertyw":   # the space that went on from the screen after the game
    fail("typed %r, not ' azertyw'" % typed)

from scenario_hisc import unscramble

def names(path):
    data = open(path, "rb").read()
    if data[:8] != b"ENCHISC\x1a": fail("%s not written (magic %r)" % (path, data[:8]))
    return [unscramble(data[8 + 200 * i: 208 + 200 * i])[10:41].split(b"\0")[0].decode("latin-1") for i in range(100)]

if "azertyw" not in names("live/zvkhis.dat"): fail("the window's run stored no 'azertyw'")
if "azertyw" not in names("replay/zvkhis.dat"): fail("the replay stored no 'azertyw'")
print("text layout (fr): played by position %s, typed %r, replayed the same" % (sorted(set(keys)), typed))
PY
