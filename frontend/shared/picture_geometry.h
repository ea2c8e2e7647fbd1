// Where the picture sits in a window, and how it is scaled there.
//
// The PC's screen (320 x 200, or 720 x 400 in text mode) filled a 4:3 CRT, so
// its pixels were taller than wide. The picture keeps that shape, centred
// with black borders. Scaling is sharp: each screen pixel is first repeated a
// whole number of times, then the result is smoothly resized to the window, so
// only the rows and columns where two screen pixels meet are blended.
#pragma once
#include <cstdint>
#include <vector>

// The sizes a scale is set up for, source and output; set up again only
// when they change.
struct ScaleSizes {
    int src_w = 0, src_h = 0, out_w = 0, out_h = 0;
    bool operator==(const ScaleSizes&) const = default;
};

struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PictureRect&) const = default;
};

// The picture's place in an out_w x out_h drawable: the largest 4:3 rectangle,
// or with pixel_exact the largest whole multiple of src_w x src_h (square
// pixels, at least 1 x).
PictureRect picture_rect(int out_w, int out_h, int src_w, int src_h, bool pixel_exact);

// The screen pixel (x of 0..319, y of 0..199) under a point of the drawable,
// clamped to the screen's edge.
void picture_pointer(const PictureRect& r, double px, double py, int* x320, int* y200);

// The whole-number prescale that comes before the smooth step: the least
// factor that reaches the output size.
int picture_prescale(int src, int out);

// The initial window scale (times 320 x 240) when none is asked for: 3 if it
// fits the usable part of the display with its frame, else the largest that
// does (at least 1).
int picture_default_scale(int usable_w, int usable_h);

// Sharp scaling on the host's CPU, 32-bit pixels. The axis tables depend only
// on the sizes, so they are kept between frames.
class SharpScaler {
public:
    struct Tap {
        int i0, i1;     // source pixels
        uint32_t w1;    // weight of i1, 0..256
    };
    void configure(int src_w, int src_h, int dst_w, int dst_h);
    // dst_pitch in pixels.
    void scale(const uint32_t* src, uint32_t* dst, int dst_pitch);
    // Only the output rows that show a changed source row (src_changed: one
    // flag a source row); the output rows redrawn are flagged in dst_changed
    // (one a output row). The rows not redrawn must still hold the last picture.
    void scale_changed(const uint32_t* src, const uint8_t* src_changed, uint32_t* dst, int dst_pitch,
                       std::vector<uint8_t>& dst_changed);
    const std::vector<Tap>& columns() const { return cols_; }
    const std::vector<Tap>& rows() const { return rows_; }

private:
    ScaleSizes size_;
    int repeat_ = 0;              // columns per source pixel when that is all there is to it
    std::vector<Tap> cols_, rows_;
    std::vector<uint32_t> wide_;  // the source rows, scaled across
    std::vector<uint32_t> blended_;   // one blended source row, before its repetition
};

// One axis of a sharp scale: for each output pixel, the two source pixels
// it lies between and the weight of the second.
std::vector<SharpScaler::Tap> picture_sharp_axis(int src, int out);
