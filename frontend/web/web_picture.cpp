#include "frontend/web/web_picture.h"

#include <cstring>

#include "frontend/web/web_bridge.h"
#include "platform/memory.h"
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

void WebPicture::update(double now_ms) {
    const uint8_t mode = vga_mode();
    const bool graphics = mode == kModeGraphics;
    const uint8_t* memory = pc_segment(graphics ? kSegVga : kSegColorText);
    const size_t size = graphics ? 64000 : 4000;
    // Cursor phases count in the cursor's half period; characters change every second one.
    int phase = -1;
    if (!graphics && text_blinks(memory, !(vga_cursor_shape() & 0x2000)))
        phase = static_cast<int>(now_ms / kCursorBlinkMs) & 3;
    const uint32_t serial = vga_state_serial();
    if (!layout_changed_ && serial == serial_ && mode == mode_ && phase == blink_phase_ && shown_.size() == size &&
        std::memcmp(shown_.data(), memory, size) == 0)
        return;
    serial_ = serial;
    mode_ = mode;
    blink_phase_ = phase;
    shown_.assign(memory, memory + size);
    present(mode);
}

void WebPicture::present(uint8_t mode) {
    const bool graphics = mode == kModeGraphics;
    if (graphics) {
        screen_picture_graphics(shown_.data(), vga_dac(), picture_);
    } else {
        const int phase = blink_phase_ < 0 ? 0 : blink_phase_;
        TextCursor cursor = text_cursor(vga_cursor_shape(), vga_cursor_column(), vga_cursor_row());
        cursor.visible = cursor.visible && !(phase & 1);
        screen_picture_text(shown_.data(), vga_dac(), cursor, !(phase & 2), picture_);
    }
    rect_ = picture_rect(area_w_, area_h_, picture_.w, picture_.h, false);
    layout_changed_ = false;
    // The canvas takes bytes R, G, B, A: 0xAABBGGRR read as a little-endian word.
    rgba_.resize(picture_.pixels.size());
    for (size_t i = 0; i < rgba_.size(); ++i) {
        const uint32_t p = picture_.pixels[i];
        rgba_[i] = (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16;
    }
    const int sx = picture_prescale(picture_.w, rect_.w), sy = picture_prescale(picture_.h, rect_.h);
    page_present(rgba_.data(), picture_.w, picture_.h, sx, sy, rect_.x, rect_.y, rect_.w, rect_.h);
}
