"""Reading back the videos that the program renders, for the scenario scripts: the
streams as ffprobe reports them, chosen pictures and the sound decoded by ffmpeg."""
import json
import math
import subprocess
import wave

PIT_HZ = 1193182


def tick_s(tick, day_s=12 * 3600):
    """The machine time at which the tick count since power-on reaches tick, in seconds,
    for a machine started day_s seconds after midnight (the ticks keep midnight's phase;
    the headless default starts at noon)."""
    if tick == 0:
        return 0.0
    day_ns = day_s * 10**9
    scale = 65536 * 10**9
    start = day_ns * PIT_HZ // scale
    edge = -(-(start + tick) * scale // PIT_HZ)
    return (edge - day_ns) / 1e9


def probe(path):
    """(streams, format) as ffprobe's JSON gives them."""
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
                         check=True, capture_output=True).stdout
    info = json.loads(out)
    return info["streams"], info["format"]


def video_times(path):
    """The presentation time of every picture, in order."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time",
                          "-of", "csv=p=0", path], check=True, capture_output=True, text=True).stdout
    return [float(line.split(",")[0]) for line in out.split() if line.strip()]


def frames(path, indices, width, height):
    """The pictures of the given indices (in decoding order) as rgb24 bytes each."""
    chosen = sorted(set(indices))
    expr = "+".join("eq(n\\,%d)" % i for i in chosen)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-an", "-vf", "select='%s'" % expr, "-vsync", "0",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    size = width * height * 3
    if len(raw) != size * len(chosen):
        raise ValueError("decoded %d bytes, not %d pictures of %dx%d" % (len(raw), len(chosen), width, height))
    return {i: raw[k * size:(k + 1) * size] for k, i in enumerate(chosen)}


def luma(rgb):
    """BT.601 luma of rgb24 bytes, one float a pixel."""
    return [0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2] for i in range(0, len(rgb), 3)]


def sharp_axis(src, out):
    """The program's sharp scale along one axis (frontend/shared/picture_geometry.cpp):
    for each output pixel the two source pixels and the weight of the second."""
    s = max(1, (out + src - 1) // src)
    last, d, taps = src * s - 1, 2 * out, []
    for i in range(out):
        n = (2 * i + 1) * src * s - out
        j0 = n // d
        rem = n - j0 * d
        a, b = min(max(j0, 0), last), min(max(j0 + 1, 0), last)
        i0, i1 = a // s, b // s
        w1 = 0 if i0 == i1 else (rem * 256 + d // 2) // d
        taps.append((i0, i1 if w1 else i0, w1 / 256))
    return taps


def scaled_luma(pixels, src_w, src_h, width, height):
    """The luma of a screen picture (PNG pixels) scaled as the video scales it, the
    4:3 picture filling width x height."""
    y = [0.299 * r + 0.587 * g + 0.114 * b for r, g, b in pixels]
    cols, rows = sharp_axis(src_w, width), sharp_axis(src_h, height)
    wide = []
    for r in range(src_h):
        line = y[r * src_w:(r + 1) * src_w]
        wide.append([line[a] + (line[b] - line[a]) * w for a, b, w in cols])
    out = []
    for a, b, w in rows:
        la, lb = wide[a], wide[b]
        out.extend(la if not w else [p + (q - p) * w for p, q in zip(la, lb)])
    return out


def luma_psnr(frame, width, height, pixels, src_w, src_h):
    """PSNR of a decoded video picture's luma against the screen's own picture (PNG
    pixels) scaled to the video's size as the program scales it."""
    ref = scaled_luma(pixels, src_w, src_h, width, height)
    got = luma(frame)
    mse = sum((p - q) ** 2 for p, q in zip(ref, got)) / len(ref)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def screen_psnr(frame, width, height, pixels, src_w, src_h):
    """PSNR of a decoded video picture's luma against the screen's own picture (PNG
    pixels) at the screen's size: each screen pixel against the mean of the video
    pixels the program's scale draws from it alone, which averages the codec's
    noise over a block of pixels (a detailed picture loses some 40 dB to it)."""
    y = luma(frame)
    cols, rows = sharp_axis(src_w, width), sharp_axis(src_h, height)
    total, count = [0.0] * (src_w * src_h), [0] * (src_w * src_h)
    for oy, (a, _, wy) in enumerate(rows):
        if wy:
            continue
        line = y[oy * width:(oy + 1) * width]
        for ox, (c, _, wx) in enumerate(cols):
            if not wx:
                total[a * src_w + c] += line[ox]
                count[a * src_w + c] += 1
    ref = [0.299 * r + 0.587 * g + 0.114 * b for r, g, b in pixels]
    mse = sum((p - t / n) ** 2 for p, t, n in zip(ref, total, count)) / len(ref)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def sound(path, rate=48000):
    """The sound as mono 16-bit samples (a list)."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vn", "-ac", "1", "-ar", str(rate), "-f", "s16le",
                          "-"], check=True, capture_output=True).stdout
    return [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw) - 1, 2)]


def wav_samples(path):
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
    return [int.from_bytes(raw[i:i + 2], "little", signed=True) for i in range(0, len(raw) - 1, 2)]


def envelope(samples, window):
    """Root-mean-square level of each window of samples."""
    out = []
    for at in range(0, len(samples) - window + 1, window):
        part = samples[at:at + window]
        out.append(math.sqrt(sum(v * v for v in part) / window))
    return out


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    return cov / math.sqrt(va * vb) if va and vb else 0.0
