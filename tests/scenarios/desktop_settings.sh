#!/usr/bin/env bash
# The settings file as a player writes it: a key binding, a line that is no
# setting and the CRT look. The game starts anyway; the bad line is reported
# by its number; the bound key works; the window and its screenshot (the
# picture as shown) have the CRT's scanlines, following the 4:3 lines, and
# its phosphor stripes.
source "$(dirname "$0")/../scenario_x.sh"
source "$(dirname "$0")/../scenario_lib.sh"
if ! command -v Xvfb > /dev/null; then
  echo "skipped: Xvfb is not installed"
  exit 0
fi
for tool in xdotool xwd python3; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done
printf 'leak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\n' > lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_CONFIG_HOME=$work/config
unset XDG_PICTURES_DIR
mkdir -p config/zarvok
cat > config/zarvok/zarvok.conf <<'CONF'
# F11 starts the game, as Enter does (in the menus a letter would type itself)
bind = F11 Enter
this line is not a setting
crt = yes
screenshot = window
CONF

printf '10 shot ref.png\n11 quit\n' > ref.txt
"$zarvok" --headless --start-time "$ZVK_START_TIME" --script ref.txt > /dev/null 2>&1 || fail "the headless reference run failed"

cat > session.sh <<'SESSION'
set -u
zarvok=$1
fail() { echo "FAIL: $*"; exit 1; }
# picture OUT CHECK...: waits (up to 10 s) until the window passes the check (tests/scenario_window.py)
picture() { python3 -m scenario_window 10 "$wid" "$@" || exit 1; }
SDL_RENDER_DRIVER=$ZVK_RENDERER SDL_AUDIODRIVER=none _DEBUG=5,trace.txt ZARVOK_STATS=1 \
  "$zarvok" --start-time "$ZVK_START_TIME" --data-dir . > out.txt 2> err.txt &
pid=$!
await_window "$pid" err.txt
picture title.xwd title ref.png 0 0 960 720 lit
xdotool key --window "$wid" F12
await 5 "F12's screenshot" has_text out.txt "zarvok-001.png" || fail "F12 saved no screenshot"
xdotool key --window "$wid" F11
picture /dev/null playfield
xdotool windowclose "$wid"
wait "$pid"
status=$?
[[ $status == 0 ]] || fail "closing the window ended zarvok with status $status: $(cat err.txt)"
check_renderer err.txt || exit 1
grep -qF "initaliens(): wave=1" trace.txt || fail "F11, bound to Enter, started no game"
SESSION

status=0
with_x 120 bash session.sh "$zarvok" > session.txt 2>&1 || status=$?
cat session.txt
[[ $status == 0 ]] || { grep -q '^FAIL' session.txt || echo "FAIL: the X session ended with status $status"; exit 1; }

python3 - <<'PY'
import os, statistics, sys
import scenario_png, scenario_xwd

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

err = [l for l in open("err.txt").read().splitlines() if not l.startswith("zarvok stats:")]
want = 'zarvok.conf:3: not a "key = value" line'
if err[:1] != [want] or len(err) > 2:   # (and perhaps the missing sound device)
    fail("stderr held %s, not the bad line's report" % err)

rw, rh, ref = scenario_png.read_png("ref.png")
ref = [ref[y * rw:(y + 1) * rw] for y in range(rh)]
w, h, shot = scenario_png.read_png("zarvok-001.png")
if (w, h) != (960, 720):
    fail("the screenshot of the window's picture is %dx%d, not 960x720" % (w, h))
shot = [shot[y * w:(y + 1) * w] for y in range(h)]
# The window shows what the screenshot holds (OpenGL multiplies in the CRT's
# factors with its own rounding: a level apart at most).
xw, xh, win = scenario_xwd.read_xwd("title.xwd")
slack = 1 if os.environ["ZVK_RENDERER"] == "opengl" else 0
same = sum(max(abs(a - b) for a, b in zip(win[y][x], shot[y][x])) <= slack
           for y in range(0, 720, 3) for x in range(0, 960, 3))
if same < 0.98 * 240 * 320:
    fail("the window and its screenshot differ (%d of %d samples agree)" % (same, 240 * 320))

def light(p):
    return p[0] + p[1] + p[2]

# Scanlines: of the window rows that lie wholly inside one screen line, those
# at the line's middle keep its light and those towards its edges lose much.
spreads, centred = [], 0
for sy in range(200):
    base = sum(map(light, ref[sy]))
    if base < 320 * 60:
        continue
    ys = [y for y in range(720) if y * 200 >= sy * 720 and (y + 1) * 200 <= (sy + 1) * 720]
    if len(ys) < 3:
        continue
    kept = [sum(map(light, shot[y])) / base for y in ys]
    spreads.append(max(kept) / max(min(kept), 1e-3))
    middle = min(ys, key=lambda y: abs((y + 0.5) * 200 / 720 - (sy + 0.5)))
    centred += kept[ys.index(middle)] == max(kept)
if len(spreads) < 50:
    fail("the title screen has only %d lines to measure" % len(spreads))
if statistics.median(spreads) < 1.15:
    fail("no scanlines: a line's rows differ by %.2f at the median" % statistics.median(spreads))
if centred < 0.9 * len(spreads):
    fail("the scanlines do not follow the screen's lines (%d of %d brightest in the middle)" % (centred, len(spreads)))
# The phosphor mask: each colour is strongest in its own stripe of three columns.
for c in range(3):
    own = sum(shot[y][x][c] for y in range(0, 720, 2) for x in range(c, 960, 3))
    other = sum(shot[y][x][c] for y in range(0, 720, 2) for x in range((c + 1) % 3, 960, 3))
    if own < 1.05 * other:
        fail("no phosphor stripes in colour %d (%d against %d)" % (c, own, other))
print("desktop settings: bad line reported, W bound to Enter, scanlines %.2f along the 4:3 lines, phosphor stripes"
      % statistics.median(spreads))
PY
