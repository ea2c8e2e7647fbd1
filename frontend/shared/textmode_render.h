// Draws text mode 03h (80 x 25 cells of character and attribute) as a
// 720 x 400 picture in 9 x 16 cells with a CP437 font, the 16 attribute
// colours through the DAC, blinking (attribute bit 7) and the cursor.
#pragma once
#include <cstdint>

constexpr int kTextWidthPx = 720;
constexpr int kTextHeightPx = 400;

struct TextCursor { bool visible; int column, row; int start_line, end_line; };

// out: 720 x 400 pixels 0xFFRRGGBB. blink_on: the blinking half of the cycle is shown.
void textmode_render(const uint8_t* cells, const uint8_t* dac768, TextCursor cursor, bool blink_on,
                     uint32_t* out);
// The cell's scan lines of a cursor shape set through INT 10h AH=01h: shapes
// given in 8-line units (both lines within 0..7) are stretched over the 16 lines.
void cursor_lines(uint16_t shape, int* start, int* end);
// The cursor a shape (bit 13 hides it) and a position show.
TextCursor text_cursor(uint16_t shape, int column, int row);
// 8 x 16 glyph rows of a CP437 character (16 bytes, bit 7 leftmost).
const uint8_t* cp437_glyph(uint8_t ch);
