#include "frontend/shared/crt_look.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kScanDepth = 0.5;     // the darkest part between two lines keeps half its light
constexpr double kMaskDepth = 0.12;    // each stripe lets the other two colours through at 88 %

// 0 at 1.5 output pixels a screen pixel or fewer, full at 3 or more.
double strength(int out, int src) {
    const double per = static_cast<double>(out) / src;
    return std::clamp((per - 1.5) / 1.5, 0.0, 1.0);
}

}  // namespace

void crt_soften(uint32_t* px, int w, int h) { crt_soften_rows(px, w, 0, h); }

void crt_soften_rows(uint32_t* px, int w, int y0, int y1) {
    // [1 6 1] / 8 across: each pixel keeps three quarters of its own light.
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = px + static_cast<size_t>(y) * w;
        uint32_t left = row[0];
        for (int x = 0; x < w; ++x) {
            const uint32_t c = row[x], right = row[x + 1 < w ? x + 1 : x];
            const uint32_t rb = ((left & 0xFF00FF) + (c & 0xFF00FF) * 6 + (right & 0xFF00FF) + 0x040004) >> 3;
            const uint32_t g = ((left & 0x00FF00) + (c & 0x00FF00) * 6 + (right & 0x00FF00) + 0x000400) >> 3;
            row[x] = (rb & 0xFF00FF) | (g & 0x00FF00);
            left = c;
        }
    }
}

void crt_soften_changed(const uint32_t* sharp, uint32_t* soft, int w, int h, uint8_t* rows) {
    if constexpr (kCrtSoftenReachRows > 0) {
        std::vector<uint8_t> changed(rows, rows + h);
        for (int y = 0; y < h; ++y)
            if (changed[static_cast<size_t>(y)])
                for (int n = std::max(0, y - kCrtSoftenReachRows); n <= std::min(h - 1, y + kCrtSoftenReachRows); ++n)
                    rows[n] = 1;
    }
    for (int y = 0; y < h;) {
        if (!rows[y]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < h && rows[end]) ++end;
        const size_t at = static_cast<size_t>(y) * w;
        std::memcpy(soft + at, sharp + at, static_cast<size_t>(end - y) * w * sizeof(uint32_t));
        crt_soften_rows(soft, w, y, end);
        y = end;
    }
}

void CrtMask::configure(int out_w, int out_h, int src_w, int src_h) {
    const ScaleSizes size{src_w, src_h, out_w, out_h};
    if (size == size_) return;
    size_ = size;
    const double scan = kScanDepth * strength(out_h, src_h);
    const double mask = kMaskDepth * strength(out_w, src_w);
    row_pick_.resize(static_cast<size_t>(std::max(out_h, 0)));
    for (int y = 0; y < out_h; ++y) {
        // Where this row's centre falls in its screen line: 0 at the line's middle, 1 at its edge.
        const double p = (y + 0.5) * src_h / out_h;
        const double d = std::fabs(p - std::floor(p) - 0.5) * 2.0;
        const double level = 1.0 - scan * d * d;
        row_pick_[static_cast<size_t>(y)] = static_cast<uint8_t>(std::lround(level * (kLevels - 1)));
    }
    column_gain_.resize(static_cast<size_t>(std::max(out_w, 0)) * 3);
    for (int x = 0; x < out_w; ++x)
        for (int c = 0; c < 3; ++c) {
            // Stripes red, green, blue from the left; c counts blue, green, red (byte order).
            const bool own = (x % 3) == 2 - c;
            column_gain_[static_cast<size_t>(x) * 3 + c] =
                static_cast<uint8_t>(std::lround(255 * (own ? 1.0 : 1.0 - mask)));
        }
    rows_.assign(kLevels, {});
    for (int l = 0; l < kLevels; ++l) {
        std::vector<uint16_t>& f = rows_[static_cast<size_t>(l)];
        f.resize(static_cast<size_t>(out_w) * 4);
        const double level = static_cast<double>(l) / (kLevels - 1);
        for (int x = 0; x < out_w; ++x) {
            for (int c = 0; c < 3; ++c)
                f[static_cast<size_t>(x) * 4 + c] = static_cast<uint16_t>(
                    std::lround(level * column_gain_[static_cast<size_t>(x) * 3 + c] * 256 / 255));
            f[static_cast<size_t>(x) * 4 + 3] = 0;
        }
    }
}

void CrtMask::apply_row(uint32_t* row, int y) const {
    if (y < 0 || y >= size_.out_h) return;
    // Bytewise, with one table row per quantised line level, 16 bytes at a
    // time in vector registers: this runs for every pixel of every frame.
    using Bytes = uint8_t __attribute__((vector_size(16)));
    using Words = uint16_t __attribute__((vector_size(32)));
    const uint16_t* f = rows_[row_pick_[static_cast<size_t>(y)]].data();
    auto* b = reinterpret_cast<uint8_t*>(row);
    const int n = size_.out_w * 4;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        Bytes v;
        Words k;
        std::memcpy(&v, b + i, sizeof v);
        std::memcpy(&k, f + i, sizeof k);
        const Words m = (__builtin_convertvector(v, Words) * k) >> 8;
        v = __builtin_convertvector(m, Bytes);
        std::memcpy(b + i, &v, sizeof v);
    }
    for (; i < n; ++i) b[i] = static_cast<uint8_t>((b[i] * f[i]) >> 8);
}

void CrtMask::image(std::vector<uint32_t>& out) const {
    out.resize(static_cast<size_t>(size_.out_w) * size_.out_h);
    for (int y = 0; y < size_.out_h; ++y) {
        // The quantised level the CPU path uses, so both paths agree.
        const uint32_t level = (row_pick_[static_cast<size_t>(y)] * 256u + (kLevels - 1) / 2) / (kLevels - 1);
        for (int x = 0; x < size_.out_w; ++x) {
            uint32_t v = 0;
            for (int c = 0; c < 3; ++c)
                v |= std::min<uint32_t>(255, (column_gain_[static_cast<size_t>(x) * 3 + c] * level) >> 8) << (8 * c);
            out[static_cast<size_t>(y) * size_.out_w + x] = v;
        }
    }
}
