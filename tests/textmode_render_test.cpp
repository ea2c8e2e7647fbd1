/*
 * Renders text cells to pixels and compares glyphs, colours, blink phase and cursor lines with
 * values worked out in the test. A Screen carries the cells, a palette and the output picture: a
 * test writes cells, calls render, and only then reads pixels back. The expected pixels come from
 * the same font and attribute table that the renderer's interface offers, and the font has a test
 * of its own. The last test compares a picture taken from the machine's video state with one
 * rendered from a copy of that state.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "frontend/shared/screen_picture.h"
#include "frontend/shared/textmode_render.h"
#include "platform/vga.h"
#include "tests/test_machine.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

struct Screen {
    std::vector<uint8_t> cells = std::vector<uint8_t>(4000, 0);
    uint8_t dac[768];
    std::vector<uint32_t> out = std::vector<uint32_t>(kTextWidthPx * kTextHeightPx);

    Screen() {
        // Every DAC entry a different colour, so a wrong index shows.
        for (int i = 0; i < 256; ++i) {
            // Red and green together identify the index: entries 5 and 69 share red 5, but their
            // greens are 1 and 17. All values stay within the DAC's 6 bits.
            dac[i * 3] = static_cast<uint8_t>(i & 63);
            dac[i * 3 + 1] = static_cast<uint8_t>(i >> 2);
            dac[i * 3 + 2] = static_cast<uint8_t>(63 - (i & 63));
        }
    }
    void put(int col, int row, uint8_t ch, uint8_t attr) {
        cells[(row * 80 + col) * 2] = ch;
        cells[(row * 80 + col) * 2 + 1] = attr;
    }
    Rgb colour(int attr_colour) const {
        // An attribute colour from 0 to 15 goes through the DAC map first. The 6-bit value is then
        // scaled to 8 bits with rounding: 63 becomes 255, and 32 becomes 8191 / 63 = 130, where
        // plain truncation would give 129.
        const uint8_t* v = &dac[kTextAttributeToDac[attr_colour] * 3];
        return {static_cast<uint8_t>((v[0] * 255 + 31) / 63), static_cast<uint8_t>((v[1] * 255 + 31) / 63),
                static_cast<uint8_t>((v[2] * 255 + 31) / 63)};
    }
    Rgb pixel(int x, int y) const {
        const uint32_t p = out[y * kTextWidthPx + x];
        return {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
    }
    void render(TextCursor cursor, bool blink_on) { textmode_render(cells.data(), dac, cursor, blink_on, out.data()); }
};

constexpr TextCursor kNoCursor{false, 0, 0, 0, 0};

// Expects the cell at (col, row) to show glyph rows of ch (with `ninth` as the
// ninth column) in fg on bg.
void expect_cell(const Screen& s, int col, int row, uint8_t ch, Rgb fg, Rgb bg, bool ninth_repeats) {
    const uint8_t* glyph = cp437_glyph(ch);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Bit 7 of a glyph row is its leftmost pixel. The ninth column has no bit in the font,
            // so it is either background or a copy of bit 0, the eighth pixel.
            const bool on = x < 8 ? (glyph[y] >> (7 - x)) & 1 : ninth_repeats && (glyph[y] & 1);
            ASSERT_EQ(s.pixel(col * 9 + x, row * 16 + y), on ? fg : bg)
                << "char " << int(ch) << " x " << x << " y " << y;
        }
    }
}

TEST(TextmodeRender, FontHasADrawnGlyphForEveryVisibleCharacter) {
    for (int c = 0; c < 256; ++c) {
        const uint8_t* g = cp437_glyph(static_cast<uint8_t>(c));
        int set = 0;
        for (int y = 0; y < 16; ++y) set += __builtin_popcount(g[y]);
        if (c == 0 || c == 0x20 || c == 0xFF)
            EXPECT_EQ(set, 0) << c;
        else if (c == 0xDB)
            EXPECT_EQ(set, 128) << c;  // the full block
        else
            EXPECT_TRUE(set > 0 && set < 128) << "char " << c << " has " << set << " pixels";  // not a stand-in block
    }
    // Double and single horizontal lines differ.
    int single = 0, dbl = 0;
    // A row of FFh spans the full glyph width, so counting such rows counts the horizontal lines.
    for (int y = 0; y < 16; ++y) {
        single += cp437_glyph(0xC4)[y] == 0xFF;
        dbl += cp437_glyph(0xCD)[y] == 0xFF;
    }
    EXPECT_EQ(single, 1);
    EXPECT_EQ(dbl, 2);
}

TEST(TextmodeRender, CellShowsItsGlyphInItsColours) {
    Screen s;
    // The low nibble is the foreground and bits 4 to 6 the background, so 1Eh is colour 14 on
    // colour 1.
    s.put(3, 2, 'A', 0x1E);   // yellow on blue
    s.put(4, 2, 0xC4, 0x4F);  // line graphics run into the ninth column
    s.put(5, 2, 0xB0, 0x07);  // below C0h the ninth column is background
    s.render(kNoCursor, true);
    expect_cell(s, 3, 2, 'A', s.colour(14), s.colour(1), false);
    expect_cell(s, 4, 2, 0xC4, s.colour(15), s.colour(4), true);
    expect_cell(s, 5, 2, 0xB0, s.colour(7), s.colour(0), false);
    expect_cell(s, 0, 0, 0, s.colour(0), s.colour(0), false);
    // The last cell covers x 711 to 719 and y 384 to 399, so a wrong row or column stride shows
    // here.
    expect_cell(s, 79, 24, 0, s.colour(0), s.colour(0), false);
}

TEST(TextmodeRender, BlinkingForegroundShowsInHalfTheCycle) {
    Screen s;
    s.put(10, 5, 'Z', 0xCA);  // blink, red background, light green
    s.render(kNoCursor, false);
    // In the off phase the cell looks like a space. The background stays colour 4, not 12, because
    // bit 7 of CAh means blink and not a bright background.
    expect_cell(s, 10, 5, ' ', s.colour(10), s.colour(4), false);
    s.render(kNoCursor, true);
    expect_cell(s, 10, 5, 'Z', s.colour(10), s.colour(4), false);
}

TEST(TextmodeRender, CursorCoversItsLinesInTheForegroundColour) {
    Screen s;
    s.put(7, 3, 'x', 0x2C);
    s.render({true, 7, 3, 13, 14}, true);
    const uint8_t* glyph = cp437_glyph('x');
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) {
            // The cursor fills all nine columns of its lines, although the ninth column of this
            // character is otherwise background.
            const bool on = (y >= 13 && y <= 14) || (x < 8 && ((glyph[y] >> (7 - x)) & 1));
            ASSERT_EQ(s.pixel(7 * 9 + x, 3 * 16 + y), on ? s.colour(12) : s.colour(2)) << x << "," << y;
        }
    // Hidden, or start below end: no cursor.
    s.render({false, 7, 3, 13, 14}, true);
    expect_cell(s, 7, 3, 'x', s.colour(12), s.colour(2), false);
    s.render({true, 7, 3, 14, 13}, true);
    expect_cell(s, 7, 3, 'x', s.colour(12), s.colour(2), false);
}

TEST(TextmodeRender, MachineViewUsesPageZeroDacAndBiosCursorShape) {
    start_test_machine();
    vga_set_mode(kModeText);
    uint8_t* page = pc_segment(kSegColorText);
    page[(1 * 80 + 2) * 2] = 'Q';
    page[(1 * 80 + 2) * 2 + 1] = 0x71;
    vga_set_cursor_pos(2, 1);
    vga_set_cursor_shape(0x0607);  // the CGA-style underline: lines 13 and 14 of 16
    ScreenPicture picture;
    screen_picture_machine(picture);

    Screen s;
    std::memcpy(s.cells.data(), page, 4000);
    std::memcpy(s.dac, vga_dac(), 768);
    s.render({true, 2, 1, 13, 14}, true);
    EXPECT_EQ(picture.pixels, s.out);
    // If both colours of the Q cell looked the same, the picture comparison above could not tell
    // whether the glyph was drawn.
    EXPECT_NE(s.colour(1), s.colour(7));

    vga_set_cursor_shape(0x2607);  // bit 5: hidden
    screen_picture_machine(picture);
    s.render(kNoCursor, true);
    EXPECT_EQ(picture.pixels, s.out);
}

}  // namespace
