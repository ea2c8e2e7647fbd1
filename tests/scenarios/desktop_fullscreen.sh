#!/usr/bin/env bash
# Fullscreen that fits, with no window manager and under simple ones (twm,
# openbox): Alt+Enter makes the window cover the 1280 x 1024 display and the
# picture fills it at 4:3 (1280 x 960, black above and below), laid out for
# the size the window system gives the window; Alt+Enter again brings back
# the 960 x 720 window filled by the picture; --fullscreen starts that way.
# A window manager that is not installed is skipped, unless
# ZARVOK_REQUIRE_WM=1 (the desktop CI stage, which installs them).
source "$(dirname "$0")/../scenario_x.sh"
source "$(dirname "$0")/../scenario_lib.sh"
if ! command -v Xvfb > /dev/null; then
  echo "skipped: Xvfb is not installed"
  exit 0
fi
for tool in xdotool xwd xwininfo python3; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done
printf 'leak:libSDL2\nleak:libdbus\nleak:libX11\nleak:libxcb\nleak:libGLX\nleak:libGL\nleak:libEGL\n' > lsan.supp
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export XDG_CONFIG_HOME=$work/config
unset XDG_PICTURES_DIR
printf '10 shot ref.png\n11 quit\n' > ref.txt
"$zarvok" --headless --start-time "$ZVK_START_TIME" --script ref.txt > /dev/null 2>&1 || fail "the headless reference run failed"

cat > session.sh <<'SESSION'
set -u
zarvok=$1 wm=$2
fail() { echo "FAIL: $*"; exit 1; }
if [[ $wm != none ]]; then
  start_wm "$wm" || exit 1
fi
start() {
  SDL_RENDER_DRIVER=$ZVK_RENDERER SDL_AUDIODRIVER=none ZARVOK_STATS=1 \
    "$zarvok" --start-time "$ZVK_START_TIME" --data-dir . --scale 3 "$@" > out.txt 2> err.txt &
  pid=$!
  await_window "$pid" err.txt
}
stop() {
  xdotool windowclose "$wid"
  wait "$pid" || fail "closing the window ended zarvok with status $?: $(cat err.txt)"
  check_renderer err.txt || exit 1
}
# shot NAME SIZE X Y W H: waits until the window has the size and shows the
# title screen in the rectangle, and keeps that picture as $wm-NAME.xwd.
shot() {
  await 5 "the $1 window at $2" has_size "$wid" "$2"
  echo "$wm $1 $(window_size "$wid")" >> sizes.txt
  has_size "$wid" "$2" || fail "under $wm the $1 window is $(window_size "$wid"), not $2"
  python3 -m scenario_window 10 "$wid" "$wm-$1.xwd" title ref.png "${@:3}" || exit 1
}
start
shot windowed 960x720 0 0 960 720
xdotool key --window "$wid" alt+Return
shot full 1280x1024 0 32 1280 960
xdotool key --window "$wid" alt+Return
shot back 960x720 0 0 960 720
stop
if [[ $wm == none ]]; then
  start --fullscreen
  shot started 1280x1024 0 32 1280 960
  stop
fi
exit 0
SESSION

wms=(none)
for wm in twm openbox; do
  if command -v "$wm" > /dev/null; then
    wms+=("$wm")
  elif [[ ${ZARVOK_REQUIRE_WM:-0} == 1 ]]; then
    fail "$wm is not installed (scripts/deps.sh desktop installs it)"
  else
    echo "skipped under $wm: not installed (scripts/deps.sh desktop)"
  fi
done
for wm in "${wms[@]}"; do
  status=0
  with_x 120 bash session.sh "$zarvok" "$wm" > session.txt 2>&1 || status=$?
  cat session.txt
  [[ $status == 0 ]] || { grep -q '^FAIL' session.txt || echo "FAIL: the X session under $wm ended with status $status"; exit 1; }
done

python3 - "${wms[@]}" <<'PY'
import sys
import scenario_png, scenario_xwd

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

rw, rh, ref = scenario_png.read_png("ref.png")
ref = [ref[y * rw:(y + 1) * rw] for y in range(rh)]
sizes = {tuple(l.split()[:2]): l.split()[2] for l in open("sizes.txt")}

def check(wm, shot, size, rect):
    if sizes.get((wm, shot)) != size:
        fail("under %s the %s window is %s, not %s" % (wm, shot, sizes.get((wm, shot)), size))
    w, h, rows = scenario_xwd.read_xwd("%s-%s.xwd" % (wm, shot))
    # (a window manager's title bar may push the bottom of a window that
    # covers the display off the screen: its shot then ends early)
    share = scenario_xwd.share_showing(rows, *rect, ref, visible_h=h)
    if share < 0.98:
        fail("under %s the %s window shows only %.1f%% of the title screen at %s" % (wm, shot, share * 100, rect))
    x, y, rw_, rh_ = rect
    for by in list(range(0, y)) + list(range(y + rh_, h)):
        if any(p != (0, 0, 0) for p in rows[by][::7]):
            fail("under %s the %s window's border row %d is not black" % (wm, shot, by))

for wm in sys.argv[1:]:
    check(wm, "windowed", "960x720", (0, 0, 960, 720))
    check(wm, "full", "1280x1024", (0, 32, 1280, 960))
    check(wm, "back", "960x720", (0, 0, 960, 720))
    if wm == "none":
        check(wm, "started", "1280x1024", (0, 32, 1280, 960))
print("desktop fullscreen: the picture fills the display at 4:3 and comes back, under %s" % ", ".join(sys.argv[1:]))
PY
