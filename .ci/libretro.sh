#!/usr/bin/env bash
# CI: the libretro core in Debian's RetroArch, under Xvfb with GL (Mesa's
# software renderer) and no sound device. RetroArch starts the core with no
# content and shows the title screen (the headless program's picture of it);
# a RetroArch input recording (BSV) made with Start pressed (xdotool) reaches
# play, and so does its replay with no input at all, the same each time. Each RetroArch run is
# bounded by a timeout, the stage by the sum of them.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
scripts/deps.sh run test libretro
fail() { echo "FAIL: $*"; exit 1; }
step() { echo "== $*"; }

build=${ZARVOK_LIBRETRO_BUILD:-build}
if [[ ! -f $build/libretro/zarvok_libretro.so || ! -x $build/zarvok ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVOK_WERROR=ON > /dev/null
  cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target zarvok zarvok_libretro > /dev/null
fi
core=$(realpath "$build/libretro/zarvok_libretro.so")
zarvok=$(realpath "$build/zarvok")

work=$(mktemp -d)
xvfb_pid=
ra_pid=
cleanup() {
  [[ -n $ra_pid ]] && kill "$ra_pid" 2> /dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
[[ -n ${ZARVOK_LIBRETRO_KEEP:-} ]] && trap - EXIT
mkdir -p "$work"/{save,system,shots,home}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config

# GL on Mesa's software renderer; no sound device; frames paced to the core's
# 60 a second; screenshots are the core's own frames. Start is on keypad '=',
# a key the PC keyboard lacks, so the recorded press reaches the core through
# the pad only. The PC's clock is the fixed one, as a replay wants.
cat > "$work/retroarch.cfg" <<CFG
video_driver = "gl"
video_vsync = "false"
vrr_runloop_enable = "true"
video_gpu_screenshot = "false"
video_smooth = "false"
audio_driver = "null"
audio_enable = "false"
input_driver = "x"
joypad_driver = "null"
input_player1_start = "kp_equals"
menu_driver = "rgui"
pause_nonactive = "false"
config_save_on_exit = "false"
savefile_directory = "$work/save"
system_directory = "$work/system"
screenshot_directory = "$work/shots"
libretro_info_path = "$(realpath "$build/libretro")"
global_core_options = "true"
core_options_path = "$work/options.cfg"
log_verbosity = "true"
libretro_log_level = "0"
CFG
echo 'zarvok_clock = "fixed"' > "$work/options.cfg"
# RETROARCH N SHOT [ARGS...]: N frames, then the screenshot SHOT.
retroarch_run() {
  local frames=$1 shot=$2
  shift 2
  timeout 60 /usr/bin/time -f '%e s wall, %U s user, %S s system, %P CPU' -o "$work/time.txt" \
    retroarch --config "$work/retroarch.cfg" -L "$core" --verbose --max-frames="$frames" \
    --max-frames-ss --max-frames-ss-path="$shot" "$@" > "$work/log.txt" 2>&1 ||
    { tail -30 "$work/log.txt"; fail "retroarch failed"; }
}
# SHARE A B: the share of pixels two PNG pictures of one size have in common.
share() {
  PYTHONPATH=$src/tests python3 - "$1" "$2" <<'PY'
import sys
import scenario_png
aw, ah, a = scenario_png.read_png(sys.argv[1])
bw, bh, b = scenario_png.read_png(sys.argv[2])
print("%.4f" % (sum(x == y for x, y in zip(a, b)) / len(a) if (aw, ah) == (bw, bh) else 0.0))
PY
}
size() { PYTHONPATH=$src/tests python3 -c 'import sys, scenario_png; w, h, _ = scenario_png.read_png(sys.argv[1]); print("%dx%d" % (w, h))' "$1"; }

step "retroarch $(retroarch --version 2>&1 | grep -o 'v[0-9.]*' | head -1): no content, 600 frames"
retroarch_run 600 "$work/shots/title.png"
echo "retroarch: $(cat "$work/time.txt")"
echo "what RetroArch's log says about the core:"
grep -E '\[libretro|Environ\]: (SET_|GET_CORE|RETRO_ENVIRONMENT)|Core\]: (Loading|Version)|Content ran|Movie' "$work/log.txt" | sed 's/^/  /' | sort -u
grep -qF 'power on: save directory' "$work/log.txt" || fail "the core did not power on"
# The headless program's title at the tick of frame 600 (10 s).
echo "182 shot $work/headless-title.png" > "$work/title.txt"
(cd "$work" && env -i "$zarvok" --headless --data-dir "$work/headless" --script "$work/title.txt" --ticks 190 \
  > "$work/headless.txt" 2>&1) || fail "headless: $(cat "$work/headless.txt")"
s=$(share "$work/shots/title.png" "$work/headless-title.png")
echo "the title in RetroArch ($(size "$work/shots/title.png")) matches the headless program's for $s of its pixels"
python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) >= 0.99 else 1)" "$s" || fail "RetroArch does not show the title screen"

step "an input recording (BSV): Start pressed on the title, 400 frames"
retroarch_run 400 "$work/shots/recorded.png" -R "$work/movie.bsv" &
ra_pid=$!
for _ in $(seq 100); do xdotool search --name '^RetroArch' > /dev/null 2>&1 && break; sleep 0.1; done
sleep 1.5
xdotool keydown KP_Equal
sleep 0.3
xdotool keyup KP_Equal
wait "$ra_pid" || fail "the recording run failed"
ra_pid=
[[ -s $work/movie.bsv ]] || fail "no recording"
[[ $(size "$work/shots/recorded.png") == 320x200 ]] || fail "the recorded run did not reach play"

step "its replay, no input"
retroarch_run 400 "$work/shots/replayed.png" -P "$work/movie.bsv"
grep -q 'Starting movie playback' "$work/log.txt" || fail "RetroArch did not play the recording"
[[ $(size "$work/shots/replayed.png") == 320x200 ]] || fail "the replay did not reach play"
echo "the replay's last frame has $(share "$work/shots/recorded.png" "$work/shots/replayed.png") of its pixels in common with the recording's"
step "the replay again: the same run"
retroarch_run 400 "$work/shots/replayed-again.png" -P "$work/movie.bsv"
[[ $(share "$work/shots/replayed.png" "$work/shots/replayed-again.png") == 1.0000 ]] || fail "two replays of one recording differ"
if [[ -n ${ZARVOK_LIBRETRO_SHOTS:-} ]]; then
  mkdir -p "$ZARVOK_LIBRETRO_SHOTS"
  cp "$work"/shots/*.png "$ZARVOK_LIBRETRO_SHOTS/"
fi
echo "libretro: ok"
