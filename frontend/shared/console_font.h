// The CP437 8 x 16 font that text mode is drawn with: 256 glyphs of 16 rows
// (bit 7 leftmost). The desktop builds it at start from the host's console
// fonts (console_font.cpp); the browser has it built in (made from the same
// fonts when the site is built).
#pragma once
#include <cstdint>

struct Cp437Font {
    uint8_t glyph[256][16];
};

// The font in use, built on first call.
const Cp437Font& cp437_font();
