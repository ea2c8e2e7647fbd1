#include "frontend/web/web_picture.h"

#include "frontend/web/web_bridge.h"
#include "platform/vga.h"

namespace {

// VGA text blinks at the refresh (70 Hz) over 16 frames: characters every
// 16 frames on, 16 off; the cursor every 8.
constexpr double kCursorBlinkMs = 114.285714;

bool text_blinks(const uint8_t* cells, bool cursor) {
    if (cursor) return true;
    for (int i = 1; i < 4000; i += 2)
        if (cells[i] & 0x80) return true;
    return false;
}

}  // namespace

void WebPicture::layout(int area_w, int area_h) {
    if (area_w < 1) area_w = 1;
    if (area_h < 1) area_h = 1;
    if (area_w == area_w_ && area_h == area_h_) return;
    area_w_ = area_w;
    area_h_ = area_h;
    layout_changed_ = true;
}

void WebPicture::pointer(double px, double py, int* x320, int* y200) const {
    picture_pointer(rect_, px, py, x320, y200);
}

void WebPicture::update(const ConsoleFrame& frame, bool changed, double now_ms) {
    if (!changed && !shown_) return;  // no frame taken yet
    const bool graphics = frame.mode == kModeGraphics;
    // Cursor phases count in the cursor's half period; characters change every second one.
    int phase = -1;
    if (!graphics && text_blinks(frame.cells, !(frame.cursor_shape & 0x2000)))
        phase = static_cast<int>(now_ms / kCursorBlinkMs) & 3;
    const bool all = !shown_ || layout_changed_ || phase != blink_phase_ || (changed && frame.all_changed);
    if (!all && !changed) return;
    const int rows = graphics ? 200 : 25;
    int first = 0, last = rows - 1;
    if (!all) {
        while (first < rows && !frame.rows_changed[first]) ++first;
        while (last > first && !frame.rows_changed[last]) --last;
        if (first == rows) return;
    }
    blink_phase_ = phase;
    if (graphics) {
        uint8_t flags[200];
        for (int y = 0; y < 200; ++y) flags[y] = all || frame.rows_changed[y];
        screen_picture_graphics(frame.pixels, frame.dac, picture_, picture_.w == 320 && !all ? flags : nullptr);
    } else {
        const int p = phase < 0 ? 0 : phase;
        TextCursor cursor = text_cursor(frame.cursor_shape, frame.cursor_column, frame.cursor_row);
        cursor.visible = cursor.visible && !(p & 1);
        screen_picture_text(frame.cells, frame.dac, cursor, !(p & 2), picture_);
    }
    rect_ = picture_rect(area_w_, area_h_, picture_.w, picture_.h, false);
    layout_changed_ = false;
    shown_ = true;
    // Screen rows to picture lines: one in graphics, a 16-line cell in text mode.
    const int lines = picture_.h / rows;
    const int y0 = first * lines, band = (last - first + 1) * lines;
    // The canvas takes bytes R, G, B, A: 0xAABBGGRR read as a little-endian word.
    rgba_.resize(static_cast<size_t>(picture_.w) * band);
    const uint32_t* src = picture_.pixels.data() + static_cast<size_t>(y0) * picture_.w;
    for (size_t i = 0; i < rgba_.size(); ++i) {
        const uint32_t px = src[i];
        rgba_[i] = (px & 0xFF00FF00u) | (px >> 16 & 0xFF) | (px & 0xFF) << 16;
    }
    const int sx = picture_prescale(picture_.w, rect_.w), sy = picture_prescale(picture_.h, rect_.h);
    page_present(rgba_.data(), picture_.w, picture_.h, y0, band, sx, sy, rect_.x, rect_.y, rect_.w, rect_.h);
}
