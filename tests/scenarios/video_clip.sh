#!/usr/bin/env bash
# Three minutes of scripted play rendered to WebM: one VP9 and one Opus stream of the
# run's length, pictures at the machine's tick times with no drift, ten of them matching
# the shots of the same ticks (luma PSNR, the shot scaled as the program scales it), and
# the sound following the WAV of the same run. Then a part of it as MP4 at a constant 60 frames a second.
source "$(dirname "$0")/../scenario_lib.sh"
command -v ffprobe > /dev/null || { echo "SKIP: no ffprobe"; exit 77; }
help=$("$zarvok" --help)
grep -q 'writes WebM' <<<"$help" || { echo "SKIP: built without video"; exit 77; }

ticks=3277   # 180 s
shots="40 400 700 1100 1500 1800 2200 2600 2900 3200"
python3 "$src/tests/golden_script.py" $ticks 7 | grep -v ' dump ' > play.txt
python3 - $shots <<'PY'
import sys
lines = [l.rstrip("\n") for l in open("play.txt")]
lines += ["%s shot s%s.png" % (t, t) for t in sys.argv[1:]]
lines.sort(key=lambda l: int(l.split()[0]))  # stable: a shot after the input of its tick
open("script.txt", "w").write("\n".join(lines) + "\n")
PY

env -u PXV -u PXVSOUND -u PXV_JOYSTICK USER=clip \
  "$zarvok" --headless --script script.txt --ticks $ticks --wav sound.wav > /dev/null 2> wav.err \
  || { cat wav.err; fail "the WAV run failed"; }
mkdir render && cd render
start=$(date +%s.%N)
env -u PXV -u PXVSOUND -u PXV_JOYSTICK USER=clip \
  "$zarvok" --headless --script ../script.txt --ticks $ticks --video ../clip.webm > /dev/null 2> ../video.err \
  || { cat ../video.err; fail "the render failed"; }
end=$(date +%s.%N)
cd ..
echo "rendered 180 s of play in $(python3 -c "print('%.1f s, %.1f x real time' % ($end - $start, 180 / ($end - $start)))")"
[[ ! -s video.err ]] || { cat video.err; fail "the render wrote to stderr when it is not a terminal"; }

python3 - $ticks $shots <<'PY' || exit 1
import sys
from scenario_png import read_png
import scenario_video as sv

def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)

ticks, shots = int(sys.argv[1]), [int(t) for t in sys.argv[2:]]
streams, fmt = sv.probe("clip.webm")
kinds = sorted((s["codec_type"], s["codec_name"]) for s in streams)
if kinds != [("audio", "opus"), ("video", "vp9")]:
    fail("streams %r, not one VP9 and one Opus" % kinds)
video = [s for s in streams if s["codec_type"] == "video"][0]
if (video["width"], video["height"]) != (960, 720):
    fail("picture %dx%d, not 960x720" % (video["width"], video["height"]))
length = sv.tick_s(ticks)
if abs(float(fmt["duration"]) - length) > 0.1:
    fail("lasts %s s, not %.3f s" % (fmt["duration"], length))

# Every picture at a tick's machine time (within the service point and the
# container's millisecond), the first at the start, and none drifting away.
times = sv.video_times("clip.webm")
t0 = times[0]
worst = 0.0
for t in times:
    k = round((t - t0) * sv.PIT_HZ / 65536)
    worst = max(worst, abs(t - t0 - sv.tick_s(k)))
if worst > 0.002:
    fail("a picture %.2f ms from its tick's time" % (worst * 1000))
if any(b <= a for a, b in zip(times, times[1:])):
    fail("picture times do not increase")
rate = (len(times) - 1) / (times[-1] - t0)
if not 8 < rate <= sv.PIT_HZ / 65536 + 0.01:
    fail("%.2f pictures a second (at most one a tick)" % rate)
print("%d pictures, %.2f a second, worst %.2f ms from its tick" % (len(times), rate, worst * 1000))

# The picture shown at each shot's tick: the last one at or before its time.
index = {}
for tick in shots:
    at = sv.tick_s(tick) + 0.0015
    index[tick] = max(i for i, t in enumerate(times) if t - t0 <= at)
decoded = sv.frames("clip.webm", index.values(), 960, 720)
low = 99.0
for tick in shots:
    w, h, pixels = read_png("s%d.png" % tick)
    p = sv.luma_psnr(decoded[index[tick]], 960, 720, pixels, w, h)
    print("tick %d: PSNR %.1f dB" % (tick, p))
    low = min(low, p)
if low < 40:
    fail("a picture differs from its shot (PSNR %.1f dB)" % low)

# The sound: the same envelope as the WAV capture (20 ms windows), at the best
# alignment within 30 ms (the codec's own delay).
ref = sv.envelope(sv.wav_samples("sound.wav"), 960)
got = sv.envelope(sv.sound("clip.webm"), 960)
if abs(len(got) - len(ref)) > 3:
    fail("%d windows of sound, the WAV %d" % (len(got), len(ref)))
if max(ref) < 1000:
    fail("the run made no sound to compare")
best = max(sv.correlation(ref[max(0, -lag):], got[max(0, lag):]) for lag in (-1, 0, 1))
print("sound envelope correlation %.3f" % best)
if best < 0.95:
    fail("the sound does not follow the WAV (correlation %.3f)" % best)
PY

# A part as MP4 at a constant 60 a second: H.264 and AAC of the part's length.
if grep -q 'writes.*MP4' <<<"$help"; then
  "$zarvok" --headless --script script.txt --ticks $ticks --from 1:00 --to 1:12.5 --video-fps 60 \
    --video-size 640x480 --video-crt --video part.mp4 > /dev/null 2> mp4.err || { cat mp4.err; fail "the MP4 render failed"; }
  python3 - <<'PY' || exit 1
import sys
import scenario_video as sv
streams, fmt = sv.probe("part.mp4")
kinds = sorted((s["codec_type"], s["codec_name"]) for s in streams)
if kinds != [("audio", "aac"), ("video", "h264")]:
    print("FAIL: streams %r" % kinds); sys.exit(1)
video = [s for s in streams if s["codec_type"] == "video"][0]
times = sv.video_times("part.mp4")
steps = {round((b - a) * 60, 3) for a, b in zip(times, times[1:])}
if video["avg_frame_rate"] != "60/1" or steps != {1.0} or abs(len(times) - 750) > 1:
    print("FAIL: not 60 frames a second: %s, %d frames, steps %r" % (video["avg_frame_rate"], len(times), steps))
    sys.exit(1)
if abs(float(fmt["duration"]) - 12.5) > 0.1:
    print("FAIL: the part lasts %s s, not 12.5" % fmt["duration"]); sys.exit(1)
print("mp4 part: %d frames at 60 a second, %s s" % (len(times), fmt["duration"]))
PY
fi
echo "video_clip: ok"
