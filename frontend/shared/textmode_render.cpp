// Text mode as the VGA draws it: 9 x 16 cells from an 8 x 16 CP437 font
// (console_font.h).
#include "frontend/shared/textmode_render.h"

#include "frontend/shared/console_font.h"
#include "frontend/shared/dac_colour.h"
#include "platform/vga.h"

void cursor_lines(uint16_t shape, int* start, int* end) {
    int s = (shape >> 8) & 0x1F, e = shape & 0x1F;
    if (s <= 7 && e <= 7 && s <= e) {
        if (e == s + 1) {  // an underline stays two lines thick at the bottom of the glyph
            s = 2 * e - 1;
            e = 2 * e;
        } else {
            s = 2 * s;
            e = 2 * e + 1;
        }
    }
    *start = s;
    *end = e > 15 ? 15 : e;
}

TextCursor text_cursor(uint16_t shape, int column, int row) {
    TextCursor cursor{};
    cursor.visible = !(shape & 0x2000);
    cursor.column = column;
    cursor.row = row;
    cursor_lines(shape, &cursor.start_line, &cursor.end_line);
    return cursor;
}

const uint8_t* cp437_glyph(uint8_t ch) { return cp437_font().glyph[ch]; }

void textmode_render(const uint8_t* cells, const uint8_t* dac768, TextCursor cursor, bool blink_on,
                     uint32_t* out) {
    uint32_t colour[16];
    for (int i = 0; i < 16; ++i) colour[i] = dac_pixel(dac768 + kTextAttributeToDac[i] * 3);

    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const uint8_t ch = cells[(row * 80 + col) * 2];
            const uint8_t attr = cells[(row * 80 + col) * 2 + 1];
            const uint32_t fg = colour[attr & 0x0F];
            // Three bits, because bit 7 is the blink flag: attribute 9Eh is colour 14 on colour 1,
            // blinking.
            const uint32_t bg = colour[(attr >> 4) & 0x07];
            const bool show = !(attr & 0x80) || blink_on;
            const bool line_graphics = ch >= 0xC0 && ch <= 0xDF;  // ninth column continues the eighth
            const bool cursor_here = cursor.visible && cursor.column == col && cursor.row == row;
            const uint8_t* glyph = cp437_glyph(ch);
            for (int y = 0; y < 16; ++y) {
                const bool cursor_line = cursor_here && y >= cursor.start_line && y <= cursor.end_line;
                // Nine bits with bit 8 leftmost, so the glyph moves up by one and bit 0 is the
                // ninth column. The dark half of a blink clears the glyph but not the cursor
                // lines.
                const uint16_t bits =
                    show ? static_cast<uint16_t>(glyph[y] << 1 | (line_graphics ? glyph[y] & 1 : 0)) : 0;
                uint32_t* px = out + (row * 16 + y) * kTextWidthPx + col * 9;
                for (int x = 0; x < 9; ++x) px[x] = cursor_line || (bits >> (8 - x) & 1) ? fg : bg;
            }
        }
    }
}
