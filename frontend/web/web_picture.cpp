#include "frontend/web/web_picture.h"

#include <cstring>

#include "frontend/shared/textmode_render.h"
#include "frontend/web/web_bridge.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace {

// VGA text blinks at the refresh (70 Hz) over 16 frames: characters every
// 16 frames on, 16 off; the cursor every 8.
constexpr double kCursorBlinkMs = 114.285714;

uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>(((v & 63) * 255 + 31) / 63); }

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
    const int src_w = graphics ? 320 : kTextWidthPx, src_h = graphics ? 200 : kTextHeightPx;
    rect_ = picture_rect(area_w_, area_h_, src_w, src_h, false);
    layout_changed_ = false;
    rgba_.resize(static_cast<size_t>(src_w) * src_h);
    const uint8_t* dac = vga_dac();
    if (graphics) {
        uint32_t colour[256];
        for (int i = 0; i < 256; ++i)
            colour[i] = 0xFF000000u | dac_to_8bit(dac[i * 3 + 2]) << 16 | dac_to_8bit(dac[i * 3 + 1]) << 8 |
                        dac_to_8bit(dac[i * 3]);
        for (int i = 0; i < 64000; ++i) rgba_[i] = colour[shown_[i]];
    } else {
        const uint16_t shape = vga_cursor_shape();
        TextCursor cursor{};
        const int phase = blink_phase_ < 0 ? 0 : blink_phase_;
        cursor.visible = !(shape & 0x2000) && !(phase & 1);
        cursor.column = vga_cursor_column();
        cursor.row = vga_cursor_row();
        cursor_lines(shape, &cursor.start_line, &cursor.end_line);
        rgb_.resize(rgba_.size() * 3);
        textmode_render(shown_.data(), dac, cursor, !(phase & 2), rgb_.data());
        for (size_t i = 0; i < rgba_.size(); ++i)
            rgba_[i] = 0xFF000000u | rgb_[i * 3 + 2] << 16 | rgb_[i * 3 + 1] << 8 | rgb_[i * 3];
    }
    const int sx = picture_prescale(src_w, rect_.w), sy = picture_prescale(src_h, rect_.h);
    page_present(rgba_.data(), src_w, src_h, sx, sy, rect_.x, rect_.y, rect_.w, rect_.h);
}
