#!/usr/bin/env bash
# The window's own keys for the volume and its icon, in a real X server
# (Xvfb). In play the chime (F5 off and on) goes to the sound device at full
# level; five Ctrl+Minus bring the volume to 50, the window says "Volume 50"
# for a moment, and the chime played again reaches the device at half its
# amplitude. The window carries the icon the build installs (_NET_WM_ICON).
source "$(dirname "$0")/../scenario_lib.sh"
if ! command -v xvfb-run > /dev/null; then
  echo "skipped: xvfb-run is not installed"
  exit 0
fi
for tool in xdotool xwd xprop python3; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done
icon=$(dirname "$(realpath "$zarvok")")/dist/icons/64x64/apps/zarvok.png
[[ -f $icon ]] || fail "no icon drawn by the build at $icon"
printf 'leak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\n' > lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_CONFIG_HOME=$work/config   # no settings file: the defaults
unset XDG_PICTURES_DIR

cat > session.sh <<'SESSION'
set -u
zarvok=$1
fail() { echo "FAIL: $*"; exit 1; }
SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$PWD/sound.raw \
  "$zarvok" --start-time "$ZVK_START_TIME" --data-dir . > out.txt 2> err.txt &
pid=$!
wid=$(timeout 20 xdotool search --sync --name '^Zarvok$' | head -1)
[[ -n $wid ]] || fail "no window titled Zarvok"
xdotool windowmove "$wid" 0 0
xdotool windowfocus --sync "$wid"
sleep 1
xprop -id "$wid" -notype -f _NET_WM_ICON 32c _NET_WM_ICON > icon.txt
xdotool key --window "$wid" Return   # a game starts
sleep 1.5
xdotool key --window "$wid" F5
sleep 0.4
stat -c %s sound.raw >> marks.txt   # sound off: the chime is the next sound
xdotool key --window "$wid" F5
sleep 1
for _ in 1 2 3 4 5; do xdotool key --window "$wid" ctrl+minus; done
sleep 0.3
xwd -silent -id "$wid" > sign.xwd
sleep 2
xwd -silent -id "$wid" > gone.xwd
xdotool key --window "$wid" F5
sleep 0.4
stat -c %s sound.raw >> marks.txt   # sound off: the chime is the next sound
xdotool key --window "$wid" F5
sleep 1
xdotool windowclose "$wid"
wait "$pid"
status=$?
[[ $status == 0 ]] || fail "closing the window ended zarvok with status $status: $(cat err.txt)"
SESSION

status=0
timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" bash session.sh "$zarvok" > session.txt 2>&1 || status=$?
cat session.txt
[[ $status == 0 ]] || { grep -q '^FAIL' session.txt || echo "FAIL: the X session ended with status $status"; exit 1; }

ICON=$icon python3 - <<'PY'
import os, re, struct, sys
import scenario_png, scenario_xwd

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

# The icon: 64 x 64 ARGB, the same colours as the installed 64 x 64 PNG,
# clear in the corners and opaque in the middle.
text = open("icon.txt").read()
m = re.match(r"_NET_WM_ICON = (.*)", text.strip(), re.S)
if not m:
    fail("the window has no icon: %s" % text.strip())
values = [int(v) for v in m.group(1).replace("\n", " ").split(",")]
if values[:2] != [64, 64] or len(values) != 2 + 64 * 64:
    fail("the icon is not 64 x 64: %s..." % values[:4])
argb = values[2:]
w, h, png = scenario_png.read_png(os.environ["ICON"])
if (w, h) != (64, 64) or [((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in argb] != png:
    fail("the window's icon is not the installed icon's drawing")
if argb[0] >> 24 != 0 or argb[32 * 64 + 32] >> 24 != 255:
    fail("the icon's corners are not clear or its middle not opaque")

# The sign: the picture 960 x 720 from 320 x 200; "Volume 50" in a box of
# 88 x 24 of the picture's pixels at (116, 16), so its top edge covers window
# rows 58 to 61 from x 348 on, and its inside rows 62 to 71.
def sign_shown(path):
    w, h, rows = scenario_xwd.read_xwd(path)
    edge = [rows[59][x] for x in range(352, 608)]
    inside = [rows[66][x] for x in range(360, 600)]
    return all(p == (0xC0, 0xC0, 0xC0) for p in edge) and all(p == (0x20, 0x20, 0x20) for p in inside)
if not sign_shown("sign.xwd"):
    fail("the window shows no volume sign after Ctrl+Minus")
if sign_shown("gone.xwd"):
    fail("the volume sign stayed")
# The text in it is the level: the row through the glyphs has lit pixels.
_, _, rows = scenario_xwd.read_xwd("sign.xwd")
if not any(rows[y][x] == (0xFF, 0xFF, 0xFF) for y in range(80, 130) for x in range(380, 600)):
    fail("the volume sign has no text")

# The sound device: the chime twice, the second at half the amplitude.
raw = open("sound.raw", "rb").read()
s = struct.unpack("<%dh" % (len(raw) // 2), raw[:len(raw) // 2 * 2])
loud = [i for i in range(0, len(s) - 480, 480) if max(s[i:i + 480]) - min(s[i:i + 480]) > 1000]
if not loud:
    fail("no sound reached the device")
# Each chime is the first sound after its mark (taken while the sound was off).
marks = [int(m) // 2 for m in open("marks.txt").read().split()]
starts = [next((i for i in loud if i >= m), None) for m in marks]
if len(marks) != 2 or None in starts:
    fail("no chime after the marks %s" % marks)
# The level of each: the RMS of its first tone's 40 ms after the onset. The game
# plays on meanwhile and its own sounds may fall in that window, so the ratio is
# held to half within 0.1 (the exact halving is the ring's own test).
def level(start):
    part = s[start + 480:start + 5 * 480]
    return (sum(v * v for v in part) / len(part)) ** 0.5
p1, p2 = level(starts[0]), level(starts[1])
if abs(p2 / p1 - 0.5) > 0.1:
    fail("the chime's RMS went from %.0f to %.0f at volume 50" % (p1, p2))
print("desktop volume: chime RMS %.0f at 100, %.0f at 50 (ratio %.4f); icon 64 x 64 as installed" % (p1, p2, p2 / p1))
PY
