#!/usr/bin/env bash
# Sound, explosion and label of real play. The ship fires one laser shot and then
# waits; when a lander grabs a human (its warble heard in the WAV), a smart bomb a
# few frames later destroys it, the human falls and lands safely. The script looks
# for such a moment over a few start times, then checks from that run's WAV: the
# laser, warble and rescue tones (one each frame), the crackle thinning over 16
# frames; and from its dumps: the burst of sparks flying outward and the "500"
# label rising eleven frames. The kept screenshots tests/reference/explosion.png
# and label.png must show the same sprite colours; ZVK_UPDATE_REFERENCES=1 rewrites them.
source "$(dirname "$0")/../scenario_lib.sh"

python3 - "$zarvok" "$src" <<'PY'
import array, os, subprocess, sys, wave
from scenario_dump import dac_rgb, read_dump
from scenario_png import read_png

zarvok, src = sys.argv[1], sys.argv[2]
update = os.environ.get('ZVK_UPDATE_REFERENCES') == '1'

def fail(message):
    print('FAIL: ' + message)
    sys.exit(1)

def run(start, lines, ticks, dumps=()):
    script = sorted(lines + ['%d dump d%d.dump' % (t, t) for t in dumps], key=lambda l: int(l.split()[0]))
    open('script.txt', 'w').write('\n'.join(script) + '\n')
    for f in ('trace.txt', 'sound.wav'):
        if os.path.exists(f): os.remove(f)
    env = dict(os.environ, _DEBUG='5,trace.txt')
    r = subprocess.run([zarvok, '--headless', '--start-time', start, '--script', 'script.txt',
                        '--ticks', str(ticks), '--wav', 'sound.wav'], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if r.returncode != 0: fail('zarvok exited with status %d' % r.returncode)
    w = wave.open('sound.wav')
    samples = array.array('h', w.readframes(w.getnframes()))
    return open('trace.txt', 'rb').read().decode('latin-1'), samples, w.getframerate()

# --- audio -----------------------------------------------------------------
def pit_hz(hz): return 1193182 / (1193181 // hz)

def rising(s, a, b):
    return [i - 1 + s[i - 1] / (s[i - 1] - s[i]) for i in range(max(a, 1), b) if s[i - 1] < 0 <= s[i]]

def frequency(s, a, b, rate):
    xs = rising(s, a, b)
    return (len(xs) - 1) * rate / (xs[-1] - xs[0]) if len(xs) > 3 else 0

def bursts(s, tick):
    # Stretches of sound separated by at least half a tick of silence.
    out, start, quiet = [], None, 0
    for i, v in enumerate(s):
        if abs(v) > 200:
            if start is None: start = i
            last, quiet = i, 0
        elif start is not None:
            quiet += 1
            if quiet > tick / 2:
                out.append((start, last))
                start = None
    if start is not None: out.append((start, last))
    return out

def tones(s, start, count, rate, tick):
    # One reading per frame from the middle of each frame, and whether the tone held steady.
    found = []
    for j in range(count):
        a, b = int(start + (j + 0.15) * tick), int(start + (j + 0.85) * tick)
        m = (a + b) // 2
        f, f1, f2 = frequency(s, a, b, rate), frequency(s, a, m, rate), frequency(s, m, b, rate)
        found.append((f, f1 and abs(f1 - f2) < 0.015 * f1))
    return found

def matches(found, table):
    return all(steady and abs(f - pit_hz(hz)) < 0.01 * pit_hz(hz) for (f, steady), hz in zip(found, table))

def flips(s, a, b):
    return sum(1 for i in range(a + 1, b) if abs(s[i] - s[i - 1]) > 3000)

WARBLE = [1500, 1600, 1450, 1700, 1400, 1800, 1350, 1900, 1300, 2000, 1250]
LASER = [6000, 5500, 5000, 4500]
RESCUE = [1000, 1500, 1050, 1550, 1100, 1600, 1150, 1650, 1200, 1700]

# --- screen ----------------------------------------------------------------
def load_dump(path):
    d = read_dump(path)
    return d.dac, d.frame

LABEL = ['CCC 999 999', 'C   9 9 9 9', 'CCC 9 9 9 9', '  C 9 9 9 9', 'CCC 999 999']
CYCLE = [71, 95, 119, 15]

def find_labels(pixel):
    # (x, y, cycling colour) of every "500" label on the playfield; pixel(x, y) gives a colour.
    found = []
    for y in range(50, 178 - 4):
        for x in range(1, 319 - 10):
            if pixel(x + 4, y) != 9: continue
            c = pixel(x, y)
            if c not in CYCLE: continue
            if all(pixel(x + i, y + r) == (c if ch == 'C' else 9) for r in range(5)
                   for i, ch in enumerate(LABEL[r]) if ch != ' '):
                found.append((x, y, c))
    return found

def sparks(pixel, colour):
    return {(x, y) for y in range(50, 178) for x in range(1, 318)
            if pixel(x, y) == colour and pixel(x + 1, y) == colour}

def lattices(spark_set):
    # Top-left spark and spacing of every full 5 x 4 grid of sparks.
    out = []
    for (x, y) in spark_set:
        for step in range(2, 30, 2):
            if all((x + step * i, y + step * j) in spark_set for i in range(5) for j in range(4)):
                out.append((x, y, step))
    return out

# --- find a rescue -----------------------------------------------------------
base = ['5 tap Enter', '30 hold Space 2']
chosen = None
for minute in range(20):
    start = '1995-10-15T10:%02d:00' % minute
    trace, s, rate = run(start, base, 700)
    tick = rate * 65536 / 1193182
    onsets = []
    for a, b in bursts(s, tick):
        found = tones(s, a, 2, rate, tick)
        if matches(found, WARBLE[:2]): onsets.append(a / tick)
    for onset in onsets[:6]:
        for delay in (16, 20, 24):
            bomb = int(onset) + delay
            dumps = range(bomb + 1, bomb + 46)
            trace, s, rate = run(start, base + ['%d hold Enter 2' % bomb], bomb + 50, dumps)
            if '\rhumanland: ' not in trace: continue
            labels = {}
            for t in dumps:
                dac, screen = load_dump('d%d.dump' % t)
                labels[t] = find_labels(lambda x, y: screen[y * 320 + x])
            first = next((t for t in dumps if labels[t]), None)
            if first is not None and first >= bomb + 20:
                chosen = (start, onset, bomb, labels, first)
                break
        if chosen: break
    if chosen: break
if not chosen: fail('no safe landing after a smart bomb found in 20 start times')
start, onset, bomb, labels, first = chosen
print('effects: %s, warble at tick %.1f, bomb at %d, label from %d' % (start, onset, bomb, first))
tick = rate * 65536 / 1193182
errors = []
def check(ok, what):
    if not ok: errors.append(what)

# The laser shot: four tones, one a frame.
laser = [(a, b) for a, b in bursts(s, tick) if 30 <= a / tick < 36]
check(len(laser) == 1, 'one laser sound after tick 30, found %d' % len(laser))
if laser:
    a, b = laser[0]
    check(matches(tones(s, a, 4, rate, tick), LASER), 'laser tones %s' % tones(s, a, 4, rate, tick))
    xs = rising(s, a, b)
    check(xs and 3.8 < (xs[-1] - a) / tick < 4.05, 'laser sounds %.2f frames' % ((xs[-1] - a) / tick))

# The warble of the grab, one tone a frame, started again from its first tone by a later grab.
warble = [(a, b) for a, b in bursts(s, tick) if abs(a / tick - onset) < 0.1]
check(warble, 'no warble at the grab')
if warble:
    a, b = warble[0]
    frames = min(int((b - a) / tick), bomb - int(onset) - 1)
    found, index, ok = tones(s, a, frames, rate, tick), 0, frames >= 11
    for j, (f, steady) in enumerate(found):
        index = index + 1 if j and index + 1 < 11 and matches([(f, steady)], [WARBLE[index + 1]]) else 0
        ok = ok and matches([(f, steady)], [WARBLE[index]])
    check(ok, 'warble tones %s' % [round(f) for f, _ in found])

# The crackle: 16 frames, fewer flips each frame.
crackle = [t for t in range(bomb, bomb + 4) if flips(s, int(t * tick), int((t + 1) * tick)) > 100]
check(crackle, 'no crackle after the smart bomb')
if crackle:
    t0 = crackle[0]
    counts = [flips(s, int(t * tick), int((t + 1) * tick)) for t in range(t0, t0 + 16)]
    a, b = int(t0 * tick), int(min(t0 + 19, first - 1.5) * tick)   # before the rescue tones
    jumps = [i for i in range(a + 1, b) if abs(s[i] - s[i - 1]) > 3000]
    length = (jumps[-1] - jumps[0]) / tick
    check(15 < length < 16.3, 'crackle lasts %.2f frames: %s' % (length, counts))
    # While the flip chance is 1/2 or less (from 10 frames left) the flips heard per frame
    # follow it down; above that, flips a sample apart cancel, so the count says less.
    tail = counts[6:16]
    mx, my = 4.5, sum(tail) / 10
    cov = sum((i - mx) * (c - my) for i, c in enumerate(tail))
    var = (sum((i - mx) ** 2 for i in range(10)) * sum((c - my) ** 2 for c in tail)) ** 0.5
    check(var and cov / var < -0.9, 'crackle does not thin out steadily: %s' % counts)
    check(min(counts[1:6]) > 4 * counts[15] and counts[6] > 4 * counts[15], 'crackle does not thin out: %s' % counts)
    print('effects: crackle flips per frame %s over %.2f frames' % (counts, length))

# The rescue tones when the human lands.
rescue = [a for a, b in bursts(s, tick) if first - 3 <= a / tick <= first + 1]
check(rescue, 'no sound when the human landed (label from tick %d)' % first)
if rescue:
    found = tones(s, rescue[0], 11, rate, tick)
    check(matches(found[:10], RESCUE), 'rescue tones %s' % found)
    check(found[10][0] == 0, 'the rescue goes on past 10 frames')

# The label: eleven frames, one row up each, cycling its first digit's colour.
seq = [labels.get(t) for t in range(first, first + 12)]
check(all(seq[:11]), 'label shown only %d frames' % sum(1 for l in seq[:11] if l))
if all(seq[:11]):
    x0, y0, c0 = seq[0][0]
    track = [next((l for l in ls if l[0] == x0), None) for ls in seq[:11]]
    check(all(l and l[1] == y0 - i for i, l in enumerate(track)), 'label does not rise a row a frame: %s' % track)
    check(all(l and CYCLE[(CYCLE.index(c0) + i) % 4] == l[2] for i, l in enumerate(track)),
          'label colours %s' % [l and l[2] for l in track])
    check(not any(l[0] == x0 for l in (seq[11] or [])), 'label still shown in its twelfth frame')

# The explosion: a 5 x 4 grid of lander-coloured sparks spreading by 2 a frame.
grids = {}
for t in range(bomb + 1, bomb + 12):
    dac, screen = load_dump('d%d.dump' % t)
    grids[t] = lattices(sparks(lambda x, y: screen[y * 320 + x], 2))
spreading = [(t, g) for t in grids for g in grids[t]
             if any(h[2] == g[2] + 2 and h[0] == g[0] - 4 and h[1] == g[1] - 3 for h in grids.get(t + 1, []))]
check(spreading, 'no burst of sparks spreading outward after the bomb: %s' % {t: grids[t][:2] for t in grids})

# The kept screenshots show the same sprites in the same colours.
def load_png(path):
    return read_png(path)[2]

if spreading and all(seq[:11]):
    explosion_tick, label_tick = spreading[0][0], first + 5
    if update:
        lines = base + ['%d hold Enter 2' % bomb, '%d shot explosion.png' % explosion_tick,
                        '%d shot label.png' % label_tick]
        run(start, lines, bomb + 50)
        for name in ('explosion', 'label'):
            os.replace(name + '.png', '%s/tests/reference/%s.png' % (src, name))
    dac, screen = load_dump('d%d.dump' % label_tick)
    rgb = {c: dac_rgb(dac, c) for c in [2, 9] + CYCLE}
    for name, test in (('explosion', lambda p: lattices(sparks(p, 2))), ('label', find_labels)):
        ref = load_png('%s/tests/reference/%s.png' % (src, name))
        colour = lambda x, y: next((c for c in rgb if rgb[c] == ref[y * 320 + x]), -1)
        check(test(colour), 'tests/reference/%s.png shows no %s' % (name, name))

if errors:
    for e in errors:
        print('FAIL: ' + e)
    sys.exit(1)
PY
echo "effects: ok"
