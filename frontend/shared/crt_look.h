// The CRT look: what a 1990s monitor did to the picture, drawn over the
// sharp scale.
//
//   source (320 x 200 or 720 x 400, 0x00RRGGBB) ──> crt_soften: a slight
//   blur across each row (the beam's spot) ──> sharp scale to the 4:3
//   rectangle ──> CrtMask: each output row dimmed by where it falls in its
//   screen line (scanlines that follow the picture's shape, not the window's
//   pixels) and each column by a faint red-green-blue phosphor stripe.
//
// The strength fades out as the picture gets too small to show lines, so a
// small window does not shimmer.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/shared/picture_geometry.h"

// In place, one row at a time.
void crt_soften(uint32_t* xrgb, int w, int h);
// The same for rows y0 up to (not including) y1 only.
void crt_soften_rows(uint32_t* xrgb, int w, int y0, int y1);
// The rows above and below a row that its softened pixels are made from: the
// blur runs along the rows only.
constexpr int kCrtSoftenReachRows = 0;
// soft holds the softened picture of sharp as it was before the rows flagged
// in rows (one flag a row) changed. Widens the flags to every row the
// softening of a changed row reaches and makes just those rows of soft again
// from sharp, so that soft is crt_soften of sharp as it is now.
void crt_soften_changed(const uint32_t* sharp, uint32_t* soft, int w, int h, uint8_t* rows);

class CrtMask {
public:
    // The picture's size in the window and the screen's size it shows.
    void configure(int out_w, int out_h, int src_w, int src_h);
    // Dims one output row (pixels 0x00RRGGBB) of the picture, y from its top.
    void apply_row(uint32_t* row, int y) const;
    // The same factors as an image (0x00RRGGBB, 255 = unchanged), for a GPU
    // to multiply the picture with.
    void image(std::vector<uint32_t>& out) const;
    int width() const { return size_.out_w; }
    int height() const { return size_.out_h; }

private:
    ScaleSizes size_;
    std::vector<uint8_t> column_gain_;    // 3 per output column (b, g, r), 0..255
    // Per row level (quantised) the combined factors of a row, 3 a pixel.
    static constexpr int kLevels = 64;
    std::vector<std::vector<uint16_t>> rows_;
    std::vector<uint8_t> row_pick_;
};
