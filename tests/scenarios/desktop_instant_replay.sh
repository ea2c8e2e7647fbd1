#!/usr/bin/env bash
# Shift+F12 in a real X server (Xvfb): a game ended through the hall of fame
# (its entry saved to the player's zvkhis.dat), a second game played, then the
# focus taken away, which stops the PC; F12 and Shift+F12 meanwhile. The clip
# of the last 30 s lands in the videos directory (user-dirs.dirs) while the
# game goes on, and the window says so; its last picture is the screenshot
# (luma PSNR >= 40 dB after scaling, where a picture 5 s earlier is not), the
# sound device saw no underrun while it was made, and the player's hall of
# fame is as it was: the render played the first game's end in a directory of
# its own.
source "$(dirname "$0")/../scenario_x.sh"
source "$(dirname "$0")/../scenario_lib.sh"
if ! command -v Xvfb > /dev/null; then
  echo "skipped: Xvfb is not installed"
  exit 0
fi
for tool in xdotool xlogo python3 ffmpeg ffprobe; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done
"$zarvok" --help | grep -q 'writes WebM' || { echo "SKIP: built without video"; exit 77; }
printf 'leak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\n' > lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_CONFIG_HOME=$work/config   # no settings file: the defaults
unset XDG_PICTURES_DIR XDG_VIDEOS_DIR
mkdir -p config videos data
printf 'XDG_VIDEOS_DIR="%s/videos"\n' "$work" > config/user-dirs.dirs
export TMPDIR=$work/tmp   # where the render's scratch directory goes, to see it removed
mkdir -p tmp
# 98 entries far above any score here and two last slots any score beats.
python3 -m scenario_hisc data/zvkhis.dat

cat > session.sh <<'SESSION'
set -u
zarvok=$1
fail() { echo "FAIL: $*"; exit 1; }
picture() { python3 -m scenario_window 10 "$wid" "$@" || exit 1; }
SDL_RENDER_DRIVER=$ZVK_RENDERER SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null ZARVOK_STATS=1 \
  "$zarvok" --start-time "$ZVK_START_TIME" --data-dir data > out.txt 2> err.txt &
pid=$!
await_window "$pid" err.txt
xlogo -geometry 100x100+1100+10 &
other=$!
owid=$(timeout 20 xdotool search --sync --onlyvisible --class xlogo | head -1)
[[ -n $owid ]] || fail "no second window"
xdotool windowfocus --sync "$wid"
picture /dev/null changed 1
key() { xdotool key --window "$wid" "$@"; }
held() { xdotool keydown --window "$wid" "$1"; sleep "$2"; xdotool keyup --window "$wid" "$1"; }
# The first game: a few shots, then F10 ends it; a name for the hall of fame.
key Return
picture /dev/null playfield
for _ in 1 2 3 4 5 6; do key space; sleep 0.3; done
held F10 0.3
sleep 3
xdotool type --window "$wid" --delay 80 "Clip Test"
key Return
await 10 "the first game's entry in the hall of fame" python3 -c "
import sys, scenario_hisc
d = open('data/zvkhis.dat', 'rb').read()
sys.exit(0 if b'Clip Test' in b''.join(scenario_hisc.unscramble(d[8 + 200 * i: 208 + 200 * i]) for i in range(100)) else 1)" ||
  fail "the hall of fame has no entry of the first game"
sleep 1
key Escape
sleep 1.5
# The second game: flying and shooting for a while.
key Return
picture /dev/null playfield
for _ in $(seq 20); do
  held Right 0.6
  key space
  held Up 0.3
  key space
  held Down 0.3
done
# Another window takes the focus: the whole PC stands still, so F12 and
# Shift+F12 see the same picture, and the clip ends with the one shown.
xdotool windowfocus --sync "$owid"
picture /dev/null sign
sha256sum data/zvkhis.dat > hisc-before.txt
# (One after the other: sent to a window without the focus, a key's release
# and its next press at once would look like the key repeating.)
xdotool key --window "$wid" F12
await 5 "F12's screenshot" has_text out.txt "zarvok-001.png" || fail "F12 saved no screenshot"
# "Clip saved:" over "zarvok-YYYYMMDD-HHMMSS.webm", 27 characters of 8 pixels and the frame's 16.
python3 -m scenario_window 60 "$wid" sign.xwd signwidth 232 > sign.txt &
watcher=$!
xdotool key --window "$wid" shift+F12
xdotool windowfocus --sync "$wid"   # play goes on while the clip is made
for _ in 1 2 3; do held Left 0.5; key space; done
await 60 "the clip" has_text out.txt "zarvok: saved clip " || fail "no clip saved: $(cat err.txt)"
wait "$watcher" || fail "the window showed no sign of the clip saved: $(cat sign.txt)"
kill "$other"
xdotool windowclose "$wid"
wait "$pid"
status=$?
[[ $status == 0 ]] || fail "closing the window ended zarvok with status $status: $(cat err.txt)"
check_renderer err.txt || exit 1
SESSION

status=0
with_x 150 bash session.sh "$zarvok" > session.txt 2>&1 || status=$?
cat session.txt
[[ $status == 0 ]] || { grep -q '^FAIL' session.txt || echo "FAIL: the X session ended with status $status"; cat err.txt; exit 1; }
cat out.txt
grep 'zarvok stats' err.txt || true
sha256sum -c --quiet hisc-before.txt || fail "the clip changed the player's zvkhis.dat"
clip=$(sed -n 's/^zarvok: saved clip //p' out.txt)
[[ $clip == "$work/videos/Zarvok/zarvok-"*.webm && -f $clip ]] || fail "the clip is not in the videos directory: '$clip'"
[[ -z $(ls -A tmp) ]] || fail "the render left its scratch directory: $(ls tmp)"
[[ -f data/zarvok-001.png ]] || fail "no screenshot in the data directory"

CLIP=$clip python3 - <<'PY'
import math, os, re, sys
import scenario_png, scenario_video

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

clip = os.environ["CLIP"]
streams, fmt = scenario_video.probe(clip)
kinds = sorted(s["codec_name"] for s in streams)
if kinds != ["opus", "vp9"]:
    fail("the clip's streams are %s" % kinds)
seconds = float(fmt["duration"])
if not 29 <= seconds <= 31:
    fail("the clip lasts %.2f s, not the last 30 s" % seconds)
times = scenario_video.video_times(clip)
v = [s for s in streams if s["codec_type"] == "video"][0]
w, h = int(v["width"]), int(v["height"])
# The last picture, the one before it, and one of play 5 s before the end, which the
# screenshot must not match as well: the measure tells pictures of this game apart.
last = len(times) - 1
before = max(i for i, t in enumerate(times) if t <= times[-1] - 5)
pictures = scenario_video.frames(clip, [before, last - 1, last], w, h)
# The screenshot (320 x 200) against the clip's pictures brought to its size.
sw, sh, px = scenario_png.read_png("data/zarvok-001.png")
psnr, previous, earlier = (scenario_video.screen_psnr(pictures[i], w, h, px, sw, sh) for i in (last, last - 1, before))
if psnr < 40:
    fail("the clip's last picture is not the screenshot: luma PSNR %.1f dB" % psnr)
if earlier >= 40:
    fail("a picture 5 s before the end matches the screenshot as well (%.1f dB)" % earlier)
stats = open("err.txt").read()
kept = re.search(r"input kept for clips: (\d+) bytes over ([\d.]+) s", stats)
if not kept:
    fail("no figure of the input kept")
print("instant replay: %d pictures over %.2f s, the last %.1f dB from the screenshot (the one before %.1f dB, "
      "5 s before %.1f dB), %s bytes of input kept over %s s"
      % (len(times), seconds, psnr, previous, earlier, kept.group(1), kept.group(2)))
m = re.search(r"(\d+) clips made, the longest in ([\d.]+) s, (\d+) sound underruns while they were made", stats)
if not m or m.group(1) != "1":
    fail("no figures of the clip made: %s" % stats)
if m.group(3) != "0":
    fail("the sound device ran dry %s times while the clip was made" % m.group(3))
print("instant replay: the clip made in %s s with no underrun" % m.group(2))
PY
