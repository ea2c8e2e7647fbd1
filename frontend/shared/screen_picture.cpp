/*
 * Turns VGA memory and colours into 32-bit pixels. The graphics and the text routine each set the
 * size and fill the caller's ScreenPicture; the machine routine picks one of them by the current
 * mode and hands it the PC's own memory and DAC.
 */
#include "frontend/shared/screen_picture.h"

#include <cstddef>

#include "frontend/shared/dac_colour.h"
#include "platform/memory.h"
#include "platform/vga.h"

void screen_picture_graphics(const uint8_t* frame_buffer, const uint8_t* dac768, ScreenPicture& out,
                             const uint8_t* rows) {
    uint32_t palette[256];
    dac_palette(dac768, palette);
    out.w = 320;
    out.h = 200;
    out.pixels.resize(64000);
    for (int y = 0; y < 200; ++y) {
        // A skipped row keeps what out already holds, so flags suit only an out that last held a
        // 320 x 200 picture.
        if (rows && !rows[y]) continue;
        for (int i = y * 320; i < (y + 1) * 320; ++i) out.pixels[i] = palette[frame_buffer[i]];
    }
}

void screen_picture_text(const uint8_t* cells, const uint8_t* dac768, TextCursor cursor, bool blink_on,
                         ScreenPicture& out) {
    out.w = kTextWidthPx;
    out.h = kTextHeightPx;
    out.pixels.resize(static_cast<size_t>(kTextWidthPx) * kTextHeightPx);
    textmode_render(cells, dac768, cursor, blink_on, out.pixels.data());
}

void screen_picture_machine(ScreenPicture& out) {
    if (vga_mode() == kModeGraphics) {
        screen_picture_graphics(pc_segment(kSegVga), vga_dac(), out);
        return;
    }
    const TextCursor cursor = text_cursor(vga_cursor_shape(), vga_cursor_column(), vga_cursor_row());
    screen_picture_text(pc_segment(kSegColorText), vga_dac(), cursor, true, out);
}
