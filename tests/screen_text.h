// Test support: reads text back from the mode 13h screen by matching each
// 8 x 8 cell against the wide font's glyphs.
#pragma once
#include <string>

#include "platform/memory.h"
#include "toolkit/display/vgaprn.h"

// The characters in n cells from (column, row), counted from 1, drawn in colour
// ink; "?" for a cell that no glyph matches. With background >= 0 every other
// pixel must have that colour, else it must merely differ from ink. The wide
// font must have been selected once (its glyphs converted).
inline std::string ReadScreenText(int column, int row, int n, int ink, int background = -1) {
    const uint8_t* screen = pc_segment(kSegVga);
    std::string text;
    for (int i = 0; i < n; i++) {
        int x0 = (column - 1 + i) * 8, y0 = (row - 1) * 8;
        char found = '?';
        for (int ch = 32; ch < 128 && found == '?'; ch++) {
            const char* glyph = vgaprn_font_wide[10 + ch - 32];
            bool match = true;
            for (int p = 0; p < 64 && match; p++) {
                uint8_t pixel = screen[(y0 + p / 8) * 320 + x0 + p % 8];
                if (glyph[p] == 1)
                    match = pixel == ink;
                else
                    match = background >= 0 ? pixel == background : pixel != ink;
            }
            if (match) found = (char)ch;
        }
        text += found;
    }
    return text;
}
