#!/usr/bin/env bash
# Pause on focus loss: in play, the focus goes to another window for 3 s.
# The whole PC stands still meanwhile: the machine's tick count (read from
# the recording's screenshot ticks) and the ship count (the status line of
# those screenshots) are what they were, and the window said so.
source "$(dirname "$0")/../scenario_x.sh"
source "$(dirname "$0")/../scenario_lib.sh"
if ! command -v Xvfb > /dev/null; then
  echo "skipped: Xvfb is not installed"
  exit 0
fi
for tool in xdotool xlogo python3; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done
printf 'leak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\n' > lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_CONFIG_HOME=$work/config   # no settings file: the defaults
unset XDG_PICTURES_DIR

printf '10 shot ref.png\n11 quit\n' > ref.txt
"$zarvok" --headless --start-time "$ZVK_START_TIME" --script ref.txt > /dev/null 2>&1 || fail "the headless reference run failed"

cat > session.sh <<'SESSION'
set -u
zarvok=$1
fail() { echo "FAIL: $*"; exit 1; }
# picture OUT CHECK...: waits (up to 10 s) until the window passes the check (tests/scenario_window.py)
picture() { python3 -m scenario_window 10 "$wid" "$@" || exit 1; }
SDL_RENDER_DRIVER=$ZVK_RENDERER SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw ZARVOK_STATS=1 \
  "$zarvok" --start-time "$ZVK_START_TIME" --data-dir . --record rec.txt > out.txt 2> err.txt &
pid=$!
await_window "$pid" err.txt
xlogo -geometry 100x100+1100+10 &
other=$!
owid=$(timeout 20 xdotool search --sync --onlyvisible --class xlogo | head -1)
[[ -n $owid ]] || fail "no second window"
xdotool windowfocus --sync "$wid"
picture /dev/null title ref.png 0 0 960 720
xdotool key --window "$wid" Return   # a game starts
picture /dev/null playfield
xdotool key --window "$wid" F12
await 5 "F12's screenshot" has_text out.txt "zarvok-001.png" || fail "F12 saved no screenshot"
start=$(date +%s.%N)
xdotool windowfocus --sync "$owid"
picture paused.xwd sign
# The span under test, not a wait: the focus stays away 3 s (55 ticks, were
# the machine running).
sleep 3
xdotool windowfocus --sync "$wid"
end=$(date +%s.%N)
xdotool key --window "$wid" F12
await 5 "the second F12's screenshot" has_text out.txt "zarvok-002.png" || fail "the second F12 saved no screenshot"
picture going.xwd nosign
kill "$other"
xdotool windowclose "$wid"
wait "$pid"
status=$?
[[ $status == 0 ]] || fail "closing the window ended zarvok with status $status: $(cat err.txt)"
check_renderer err.txt || exit 1
python3 -c "import sys; sys.exit(0 if $end - $start >= 3 else 1)" || fail "the focus was away less than 3 s"
SESSION

status=0
with_x 120 bash session.sh "$zarvok" > session.txt 2>&1 || status=$?
cat session.txt
[[ $status == 0 ]] || { grep -q '^FAIL' session.txt || echo "FAIL: the X session ended with status $status"; exit 1; }

python3 - <<'PY'
import re, sys
import scenario_png

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

err = open("err.txt").read()
m = re.search(r"presents, (\d+) pauses", err)
if not m or int(m.group(1)) < 1:   # (closing the window may take the focus too)
    fail("the window did not pause for the focus change: %s" % err)
# The recorded screenshots carry the machine's tick: 3 s away would be 55 ticks.
shots = [(int(l.split()[0].split("+")[0]), l.split()[2]) for l in open("rec.txt") if " shot " in l]   # "<tick>[+<us>]"
if len(shots) != 2:
    fail("the recording holds %s" % shots)
(t1, _), (t2, _) = shots
if not 0 <= t2 - t1 <= 18:
    fail("the machine ran %d ticks while the window was in the background" % (t2 - t1))
# "Ships: N" at text row 2, columns 32 to 40 of the 8 x 8 font.
def ships(path):
    w, h, px = scenario_png.read_png(path)
    return [px[y * w + x] for y in range(8, 16) for x in range(248, 320)]
a, b = ships("zarvok-001.png"), ships("zarvok-002.png")
if len(set(a)) < 2:
    fail("the first screenshot shows no status line")
if a != b:
    fail("the ship count changed while the window was in the background")
# The window said it was paused, in a small sign near the top of the picture
# (960 x 720: the sign twice its 64 x 24 size, centred, 16 pixels down), and
# the sign went with the pause.
import scenario_window
def sign_shown(path):
    return scenario_window.sign_shown(scenario_window.Shot(open(path, "rb").read()))
if not sign_shown("paused.xwd"):
    fail("the window shows no paused sign while in the background")
if sign_shown("going.xwd"):
    fail("the paused sign stayed after the focus came back")
print("desktop pause: %d ticks across 3 s in the background, the same ships" % (t2 - t1))
PY
