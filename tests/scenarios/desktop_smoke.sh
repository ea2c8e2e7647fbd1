#!/usr/bin/env bash
# The desktop front end in a real X server (Xvfb), driven as a player would:
# the window opens at 960 x 720 titled "Zarvok" with the title screen filling
# it at 4:3, keeps 4:3 with black borders when resized, takes keys by their
# place (Alt+Enter and F12 stay with the front end), plays the speaker through
# the sound device, saves screenshots, and closing the window is an orderly
# quit with status 0. The run is recorded; its replay, in the window and
# headless, repeats it: the same trace and the same screenshots.
set -uo pipefail
source "$(dirname "$0")/../start_time.sh"
zarvok=$(realpath "$1")
export PYTHONPATH="$(cd "$(dirname "$0")/.." && pwd)${PYTHONPATH:+:$PYTHONPATH}"
if ! command -v Xvfb > /dev/null; then
  echo "skipped: Xvfb is not installed"
  exit 0
fi
for tool in xdotool xwd xwininfo python3; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/deps.sh test installs it)"; exit 1; }
done
source "$(dirname "$0")/../scenario_x.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir live replay headless
# In the sanitizer build: the window system's libraries keep a few blocks to the end.
printf 'leak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\n' > lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
start=(--start-time "$ZVK_START_TIME")

# What the screen should show, from the headless front end.
printf '10 shot title.png\n11 quit\n' > ref.txt
"$zarvok" --headless "${start[@]}" --script ref.txt > /dev/null 2>&1 || { echo "FAIL: the headless reference run failed"; exit 1; }

cat > session.sh <<'SESSION'
set -u
zarvok=$1; shift
fail() { echo "FAIL: $*"; exit 1; }
# picture OUT CHECK...: waits (up to 10 s) until the window passes the check (tests/scenario_window.py)
picture() { python3 -m scenario_window 10 "$wid" "$@" || exit 1; }

# Each run keeps its files, screenshots included, in its own directory.
export XDG_CONFIG_HOME=$PWD/config
unset XDG_PICTURES_DIR
cd live
SDL_RENDER_DRIVER=$ZVK_RENDERER SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw _DEBUG=5,trace.txt ZARVOK_STATS=1 \
  "$zarvok" "$@" --data-dir . --record rec.txt > out.txt 2> err.txt &
pid=$!
await_window "$pid" err.txt
xdotool windowmove "$wid" 0 0
await 5 "a 960x720 window" has_size "$wid" 960x720 || fail "the window opened at $(window_size "$wid"), not 960x720"
picture title.xwd title ../title.png 0 0 960 720
xdotool key --window "$wid" F12
await 5 "F12's screenshot" has_text out.txt "zarvok: saved" || fail "F12 saved no screenshot: $(cat out.txt)"
# Alt+Enter toggles fullscreen and there and back again its Enter never reaches the game.
xdotool key --window "$wid" alt+Return
await 5 "the fullscreen window" has_size "$wid" 1280x1024 || fail "Alt+Enter left the window at $(window_size "$wid")"
xdotool key --window "$wid" alt+Return
await 5 "the window back at 960x720" has_size "$wid" 960x720 || fail "Alt+Enter again left the window at $(window_size "$wid")"
xdotool windowsize "$wid" 1200 600
await 5 "the window at 1200x600" has_size "$wid" 1200x600 || fail "the window did not take the size 1200x600 ($(window_size "$wid"))"
picture wide.xwd title ../title.png 200 0 800 600
xdotool key --window "$wid" Return
picture play.xwd playfield
# A held key: the ship thrusts for a few frames.
xdotool keydown --window "$wid" a
await 5 "the recording's A" grep -q ' down A$' rec.txt || fail "the recording has no 'down A'"
picture /dev/null changed 3
xdotool keyup --window "$wid" a
xdotool key --window "$wid" space
# Sound off and on again: the game plays its three-tone chime. It reads F5 once
# a frame, so the second press comes frames after the first.
xdotool key --window "$wid" F5
await 5 "the recording's F5" grep -q ' down F5$' rec.txt || fail "the recording has no 'down F5'"
picture /dev/null changed 3
heard=$(stat -c %s sound.raw)
xdotool key --window "$wid" F5
await 10 "the chime in the sound device's file" python3 -m scenario_sound sound.raw "$heard" 2000 4000 5000 || exit 1
xdotool key --window "$wid" F12
await 5 "the second F12's screenshot" has_text out.txt "zarvok-002.png" || fail "the second F12 saved no screenshot"
xdotool windowclose "$wid"
wait "$pid"
status=$?
[[ $status == 0 ]] || fail "closing the window ended zarvok with status $status: $(cat err.txt)"
check_renderer err.txt || exit 1

# The recording played back in the window: it ends itself at the recorded close.
cd ../replay
SDL_RENDER_DRIVER=$ZVK_RENDERER SDL_AUDIODRIVER=none _DEBUG=5,trace.txt timeout 120 "$zarvok" "$@" --data-dir . --replay ../live/rec.txt \
  > out.txt 2> err.txt
status=$?
[[ $status == 0 ]] || fail "the replay ended with status $status: $(cat err.txt)"
exit 0
SESSION

with_x 300 bash session.sh "$zarvok" "${start[@]}" > session.txt 2>&1
status=$?
cat session.txt
[[ $status == 0 ]] || { grep -q '^FAIL' session.txt || echo "FAIL: the X session ended with status $status"; exit 1; }

(cd headless && _DEBUG=5,trace.txt "$zarvok" --headless "${start[@]}" --script ../live/rec.txt > out.txt 2> err.txt) \
  || { echo "FAIL: the headless replay failed: $(cat headless/err.txt)"; exit 1; }

python3 - <<'PY'
import re, struct, sys
import scenario_png, scenario_sound
from scenario_xwd import read_xwd

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

def read_png(path):
    try:
        w, h, pixels = scenario_png.read_png(path)
    except ValueError as e:
        fail(str(e))
    return w, h, [pixels[y * w:(y + 1) * w] for y in range(h)]

ref_w, ref_h, ref = read_png("title.png")

def matches(rows, rx, ry, rw, rh, picture):
    """Share of screen pixels whose block centre in the window shows the pixel's colour."""
    same = 0
    for y in range(200):
        wy = ry + (2 * y + 1) * rh // 400
        for x in range(320):
            same += rows[wy][rx + (2 * x + 1) * rw // 640] == picture[y][x]
    return same / 64000

# A window shot of the given size showing the title screen in the rectangle rx, ry, rw, rh.
def window_shows_title(path, size, rx, ry, rw, rh):
    w, h, rows = read_xwd(path)
    if (w, h) != size:
        fail("%s is %dx%d, not %dx%d" % (path, w, h, size[0], size[1]))
    share = matches(rows, rx, ry, rw, rh, ref)
    if share < 0.98:
        fail("only %.1f%% of the title screen shows at %dx%d in %s" % (share * 100, rw, rh, path))
    return rows

# The window: the title screen filling 960 x 720, each pixel 3 wide and 3.6 tall.
window_shows_title("live/title.xwd", (960, 720), 0, 0, 960, 720)
# Resized to 1200 x 600: the 4:3 picture is 800 x 600 in the middle, black beside it.
wide = window_shows_title("live/wide.xwd", (1200, 600), 200, 0, 800, 600)
for y in range(0, 600, 7):
    for x in list(range(0, 198, 5)) + list(range(1002, 1200, 5)):
        if wide[y][x] != (0, 0, 0):
            fail("the border at %d,%d is %s, not black" % (x, y, wide[y][x]))

# After Enter the game shows its black playfield where the title had its pattern;
# Alt+Enter's Enter did not start it earlier (the wide shot still showed the title).
w, h, play = read_xwd("live/play.xwd")
black = sum(play[y][x] == (0, 0, 0) for y in range(200, 500, 4) for x in range(260, 940, 4))
if black < 0.9 * (75 * 170):
    fail("the window shows no playfield after Enter (%d black samples)" % black)

# Screenshots: named in the run's directory; the first is the title screen.
out = open("live/out.txt").read()
names = re.findall(r"zarvok: saved (\S+)", out)
if [n.rsplit("/", 1)[-1] for n in names] != ["zarvok-001.png", "zarvok-002.png"]:
    fail("F12 saved %s" % names)
shot = read_png(names[0])[2]
if sum(a == b for ra, rb in zip(shot, ref) for a, b in zip(ra, rb)) < 0.995 * 64000:
    fail("the first screenshot is not the title screen")  # (its cursor may blink)

# Sound through the device: the chime's three tones (5000, 2000 and 4000 Hz).
found = scenario_sound.tones("live/sound.raw")
if found != {2000, 4000, 5000}:
    fail("the sound device got the tones %s of the chime" % sorted(found))

# Stderr: the statistics only, no complaints; the replay without a device says so once.
err = [l for l in open("live/err.txt").read().splitlines() if not l.startswith("zarvok stats:")]
if err:
    fail("the live run wrote to stderr: %s" % err)
err = open("replay/err.txt").read().splitlines()
if len(err) != 1 or not err[0].startswith("zarvok: no sound device"):
    fail("without a sound device the replay said %s" % err)

# The recording: the player's keys by name, the screenshots, the close.
rec = [l for l in open("live/rec.txt").read().splitlines() if not l.startswith("#")]
for want in ("down Enter", "up Enter", "down A", "up A", "down Space", "down F5", "shot zarvok-001.png"):
    if not any(l.split(" ", 1)[1] == want for l in rec):
        fail("the recording has no '%s': %s" % (want, rec))
if not rec[-1].endswith(" quit") or any("F12" in l for l in rec):
    fail("the recording does not end with the close, or holds F12: %s" % rec[-3:])

# Its replays repeat the run: the same trace and the same screenshots.
trace = open("live/trace.txt", "rb").read()
if b"initaliens(): wave=1" not in trace:
    fail("the live trace shows no game: %r" % trace[:200])
for where in ("replay", "headless"):
    if open(where + "/trace.txt", "rb").read() != trace:
        fail("the %s run's trace differs from the live run's" % where)
    for n in ("zarvok-001.png", "zarvok-002.png"):
        if open(where + "/" + n, "rb").read() != open("live/" + n, "rb").read():
            fail("the %s run's %s differs from the live run's" % (where, n))
print("desktop smoke: title at 4:3, borders, playfield, chime, screenshots and both replays agree")
PY
