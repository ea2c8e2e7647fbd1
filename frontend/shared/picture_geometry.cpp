/*
 * Places the picture in a window, maps pointer positions back to screen pixels, and scales 32-bit
 * pixels sharply on the CPU. Each axis gets a table of taps, naming for every output pixel one
 * source pixel or two with a weight. SharpScaler builds both tables when the sizes change, then
 * widens changed source rows into a buffer kept between frames and builds output rows from that.
 * When the width is a whole multiple of the source, the buffer is skipped and pixels are repeated
 * straight into the output. The SSE2 paths give the same pixels as the plain loops.
 */
#include "frontend/shared/picture_geometry.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// a and b blended 8 bits a channel, w of 256 towards b.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    // Red and blue share one multiplication. The weights add up to 256, so a channel reaches at
    // most 255 * 256 = 65280, which fits 16 bits and cannot carry from blue into red.
    const uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

// Rounds down for negative n too, where plain division would round towards zero: -1 over 4 gives
// -1, not 0. d must be positive.
int64_t floor_div(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// n pixels of two rows blended, w of 256 towards b (opaque), as blend() does
// each: every channel (a * (256 - w) + b * w) >> 8, which fits 16 bits.
void blend_row(const uint32_t* a, const uint32_t* b, int n, uint32_t w, uint32_t* out) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i va = _mm_set1_epi16(static_cast<short>(256 - w)), vb = _mm_set1_epi16(static_cast<short>(w));
    for (; x + 4 <= n; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // Bytes are widened to 16-bit lanes by interleaving with zero. The low halves of the
        // products are enough, as their sum stays within 65280, and the shift is a logical one
        // because that sum may use the top bit.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), va),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), vb)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), va),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), vb)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    // The last n % 4 pixels, or the whole row without SSE2.
    for (; x < n; ++x) out[x] = blend(a[x], b[x], w);
}

// n pixels, each repeated r times across (opaque). The usual window sizes
// repeat 2, 3 or 4 times; those go four pixels at a time.
void repeat_row(const uint32_t* in, int n, int r, uint32_t* out) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto store = [](uint32_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); };
    if (r >= 2 && r <= 4) {
        for (; x + 4 <= n; x += 4, out += 4 * r) {
            const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), opaque);
            if (r == 2) {
                store(out, _mm_unpacklo_epi32(v, v));
                store(out + 4, _mm_unpackhi_epi32(v, v));
            } else if (r == 3) {
                // _MM_SHUFFLE names the highest lane first, so the three stores hold source pixels
                // 0 0 0 1, 1 1 2 2 and 2 3 3 3 in memory order.
                store(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
                store(out + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
                store(out + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
            } else {
                store(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
                store(out + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
                store(out + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
                store(out + 12, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
            }
        }
    }
#endif
    // Carries on from the x and out the four-pixel loop left, and does the whole row for other
    // repeat counts.
    for (; x < n; ++x) {
        const uint32_t v = in[x] | 0xFF000000u;
        for (int k = 0; k < r; ++k) *out++ = v;
    }
}

}  // namespace

PictureRect picture_rect(int out_w, int out_h, int src_w, int src_h, bool pixel_exact) {
    PictureRect r;
    if (pixel_exact) {
        // The tighter axis decides: 1000 x 700 for a 320 x 200 source gives min(3, 3) = 3, so 960
        // x 600. A drawable smaller than the source still gets 1, and the picture then overhangs
        // it, with the offsets below zero or less.
        const int n = std::max(1, std::min(out_w / src_w, out_h / src_h));
        r.w = n * src_w;
        r.h = n * src_h;
    } else if (static_cast<int64_t>(out_w) * 3 >= static_cast<int64_t>(out_h) * 4) {
        // The drawable is at least as wide as 4:3, so its height sets the size: 1920 x 1080 gives
        // (8640 + 3) / 6 = 1440 across and x = 240.
        r.h = out_h;
        r.w = static_cast<int>((static_cast<int64_t>(out_h) * 8 + 3) / 6);  // out_h * 4 / 3, rounded
    } else {
        r.w = out_w;
        r.h = static_cast<int>((static_cast<int64_t>(out_w) * 6 + 4) / 8);  // out_w * 3 / 4, rounded
    }
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

void picture_pointer(const PictureRect& r, double px, double py, int* x320, int* y200) {
    // An empty rectangle gives 0 rather than a division by zero. Points in the borders fall
    // outside the range and are clamped to the nearest edge.
    const double x = r.w > 0 ? (px - r.x) * 320.0 / r.w : 0.0;
    const double y = r.h > 0 ? (py - r.y) * 200.0 / r.h : 0.0;
    *x320 = std::clamp(static_cast<int>(x < 0 ? -1 : x), 0, 319);
    *y200 = std::clamp(static_cast<int>(y < 0 ? -1 : y), 0, 199);
}

// Division rounded up: 320 to 1000 gives 1319 / 320 = 4. Shrinking gives 1.
int picture_prescale(int src, int out) { return std::max(1, (out + src - 1) / src); }

int picture_default_scale(int usable_w, int usable_h) {
    constexpr int kFrame = 48;  // room for the window's title bar and edges
    // With 1000 x 760 usable, 3 fits across (960) but not down (720 + 48 = 768), so the result is
    // 2.
    int n = 3;
    while (n > 1 && (320 * n > usable_w || 240 * n + kFrame > usable_h)) --n;
    return n;
}

std::vector<SharpScaler::Tap> picture_sharp_axis(int src, int out) {
    std::vector<SharpScaler::Tap> taps(static_cast<size_t>(std::max(0, out)));
    const int64_t s = picture_prescale(src, out);
    // The last pixel of the prescaled image, which is src * s long and at least as long as out.
    const int64_t last = src * s - 1;
    const int64_t d = 2 * static_cast<int64_t>(out);
    for (int i = 0; i < out; ++i) {
        // Centre of output pixel i in the prescaled image, less half a pixel:
        // ((2i + 1) * src * s - out) / (2 out), kept exact.
        const int64_t n = (2 * static_cast<int64_t>(i) + 1) * src * s - out;
        // j0 is the prescaled pixel at or before the sample point, and rem / d how far the point
        // lies towards the next. For src 2, out 3: s = 2, d = 6, and n is 1, 9, 17, so j0 is 0, 1,
        // 2 and rem 1, 3, 5.
        const int64_t j0 = floor_div(n, d);
        const int64_t rem = n - j0 * d;
        // At the far end j0 + 1 can be one past the image, so it is held to the last pixel.
        const int64_t a = std::clamp<int64_t>(j0, 0, last), b = std::clamp<int64_t>(j0 + 1, 0, last);
        SharpScaler::Tap& t = taps[static_cast<size_t>(i)];
        t.i0 = static_cast<int>(a / s);
        t.i1 = static_cast<int>(b / s);
        // Neighbours that are copies of one source pixel need no blending. In the example above
        // only the middle pixel straddles two, with weight (3 * 256 + 3) / 6 = 128.
        t.w1 = t.i0 == t.i1 ? 0 : static_cast<uint32_t>((rem * 256 + d / 2) / d);
        // Keeps the rule that a zero weight means a single source pixel, for weights that round
        // down to 0 as well.
        if (t.w1 == 0) t.i1 = t.i0;
    }
    return taps;
}

void SharpScaler::configure(int src_w, int src_h, int dst_w, int dst_h) {
    const ScaleSizes size{src_w, src_h, dst_w, dst_h};
    // Same sizes keep the tables and the widened rows. After a change wide_ is blank, so the next
    // draw must have every source row flagged, as scale() does.
    if (size == size_) return;
    size_ = size;
    cols_ = picture_sharp_axis(src_w, dst_w);
    rows_ = picture_sharp_axis(src_h, dst_h);
    // A whole multiple across is plain repetition.
    repeat_ = dst_w % src_w == 0 ? dst_w / src_w : 0;
    // Confirms from the table that each column is an unblended copy of pixel x / repeat_; one that
    // is not switches to the general path. The loop condition stops before a division by a cleared
    // repeat_.
    for (int x = 0; x < dst_w && repeat_; ++x)
        if (cols_[static_cast<size_t>(x)].w1 || cols_[static_cast<size_t>(x)].i0 != x / repeat_) repeat_ = 0;
    wide_.assign(repeat_ ? 0 : static_cast<size_t>(src_h) * static_cast<size_t>(dst_w), 0);
}

void SharpScaler::scale(const uint32_t* src, uint32_t* dst, int dst_pitch) {
    std::vector<uint8_t> all(static_cast<size_t>(size_.src_h), 1), out;
    scale_changed(src, all.data(), dst, dst_pitch, out);
}

void SharpScaler::scale_changed(const uint32_t* src, const uint8_t* src_changed, uint32_t* dst, int dst_pitch,
                                std::vector<uint8_t>& dst_changed) {
    // Across: every changed source row to the output width (a plain
    // repetition is done straight into the output, below).
    for (int y = 0; y < size_.src_h && !repeat_; ++y) {
        if (!src_changed[y]) continue;
        const uint32_t* in = src + static_cast<size_t>(y) * size_.src_w;
        uint32_t* out = wide_.data() + static_cast<size_t>(y) * size_.out_w;
        for (int x = 0; x < size_.out_w; ++x) {
            const Tap& t = cols_[static_cast<size_t>(x)];
            out[x] = t.w1 ? blend(in[t.i0], in[t.i1], t.w1) : in[t.i0] | 0xFF000000u;
        }
    }
    // Down: each output row is one wide row, or two blended where screen rows meet.
    dst_changed.assign(static_cast<size_t>(size_.out_h), 0);
    const uint32_t* made = nullptr;   // repetition: the last output row made from one source row
    int made_from = -1;
    for (int y = 0; y < size_.out_h; ++y) {
        const Tap& t = rows_[static_cast<size_t>(y)];
        // A row is redrawn if either source row it really uses has changed; i1 counts only when it
        // has weight.
        if (!src_changed[t.i0] && !(t.w1 && src_changed[t.i1])) continue;
        dst_changed[static_cast<size_t>(y)] = 1;
        uint32_t* out = dst + static_cast<size_t>(y) * dst_pitch;
        if (!t.w1 && repeat_) {
            if (t.i0 == made_from) {   // the same source row again: a copy of the row above
                std::memcpy(out, made, static_cast<size_t>(size_.out_w) * sizeof(uint32_t));
                continue;
            }
            // Only the first output row of a source row is expanded; made then points at it within
            // dst for the rows that follow.
            repeat_row(src + static_cast<size_t>(t.i0) * size_.src_w, size_.src_w, repeat_, out);
            made = out;
            made_from = t.i0;
            continue;
        }
        if (!t.w1) {
            std::memcpy(out, wide_.data() + static_cast<size_t>(t.i0) * size_.out_w,
                        static_cast<size_t>(size_.out_w) * sizeof(uint32_t));
            continue;
        }
        if (repeat_) {
            // Blending commutes with repetition: blend the source rows, then repeat.
            const uint32_t* sa = src + static_cast<size_t>(t.i0) * size_.src_w;
            const uint32_t* sb = src + static_cast<size_t>(t.i1) * size_.src_w;
            // Blending before repeating handles src_w pixels instead of out_w.
            blended_.resize(static_cast<size_t>(size_.src_w));
            blend_row(sa, sb, size_.src_w, t.w1, blended_.data());
            repeat_row(blended_.data(), size_.src_w, repeat_, out);
            continue;
        }
        const uint32_t* a = wide_.data() + static_cast<size_t>(t.i0) * size_.out_w;
        const uint32_t* b = wide_.data() + static_cast<size_t>(t.i1) * size_.out_w;
        blend_row(a, b, size_.out_w, t.w1, out);
    }
}
