// The VGA adapter's state: the mode, the DAC and the text cursor.
#include "platform/vga.h"

#include <cstring>
#include <initializer_list>

#include "platform/memory.h"

// Colour 6 uses entry 20 to get brown: ega_colour gives (42, 21, 0) for 20 but (42, 42, 0) for 6.
// Colours 8 to 15 use entries 56 to 63, where bits 3-5 add 21 to each component.
const uint8_t kTextAttributeToDac[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

namespace {
uint8_t g_mode = kModeText;
uint8_t g_dac[768];
uint16_t g_cursor_shape = 0x0607;
uint8_t g_cursor_column = 0, g_cursor_row = 0;
uint32_t g_serial = 0;

// The 64 colours of the EGA palette: bits 0-2 give two-thirds intensity of
// blue, green, red, bits 3-5 one third more.
void ega_colour(int i, uint8_t* rgb) {
    // Both bits together give 42 + 21 = 63, the largest 6-bit value.
    rgb[0] = static_cast<uint8_t>(42 * ((i >> 2) & 1) + 21 * ((i >> 5) & 1));
    rgb[1] = static_cast<uint8_t>(42 * ((i >> 1) & 1) + 21 * ((i >> 4) & 1));
    rgb[2] = static_cast<uint8_t>(42 * (i & 1) + 21 * ((i >> 3) & 1));
}

// Mirrors the mode, the column count and the cursor shape into the BIOS data area, so it must run
// after the variables it copies have changed. The shape is stored low byte first.
void set_bios_mode_bytes() {
    uint8_t* bda = pc_segment(kSegBiosData);
    bda[0x49] = g_mode;
    bda[0x4A] = g_mode == kModeGraphics ? 40 : 80;
    bda[0x60] = static_cast<uint8_t>(g_cursor_shape);
    bda[0x61] = static_cast<uint8_t>(g_cursor_shape >> 8);
}
}  // namespace

// Entries that no loop fills stay black: 64 to 255 in text mode, 248 to 255 in graphics mode,
// where 32 + 9 * 24 = 248.
void vga_default_palette(uint8_t mode, uint8_t* rgb) {
    std::memset(rgb, 0, 768);
    if (mode != kModeGraphics) {
        for (int i = 0; i < 64; ++i) ega_colour(i, rgb + 3 * i);
        return;
    }
    for (int i = 0; i < 16; ++i) ega_colour(kTextAttributeToDac[i], rgb + 3 * i);
    for (int i = 0; i < 16; ++i) {  // grey ramp
        uint8_t v = static_cast<uint8_t>(i * 63 / 15);
        rgb[3 * (16 + i)] = rgb[3 * (16 + i) + 1] = rgb[3 * (16 + i) + 2] = v;
    }
    // Nine runs of 24 hues: three intensities, each at three saturations.
    int index = 32;
    // lo is the weakest component of a run; raising it makes the hues paler. For level 63 it is 0,
    // 15 and then 31 + 15 = 46.
    for (int level : {63, 28, 16}) {
        for (int sat = 0; sat < 3; ++sat) {
            int lo = level * sat / 4 + (sat == 2 ? level / 4 : 0);
            for (int h = 0; h < 24; ++h) {
                int seg = h / 4, step = h % 4;
                // Each of six segments moves one component in four steps and stops short of the
                // end value, which the next segment starts with. With level 63 and lo 0, up runs
                // 0, 15, 31, 47 and down runs 63, 48, 32, 16, so no hue is repeated.
                int up = lo + (level - lo) * step / 4, down = level - (level - lo) * step / 4;
                int r, g, b;
                switch (seg) {
                    case 0: r = level, g = lo, b = up; break;
                    case 1: r = down, g = lo, b = level; break;
                    case 2: r = lo, g = up, b = level; break;
                    case 3: r = lo, g = level, b = down; break;
                    case 4: r = up, g = level, b = lo; break;
                    default: r = level, g = down, b = lo; break;
                }
                uint8_t* e = rgb + 3 * index++;
                e[0] = static_cast<uint8_t>(r);
                e[1] = static_cast<uint8_t>(g);
                e[2] = static_cast<uint8_t>(b);
            }
        }
    }
}

void vga_reset() {
    g_mode = kModeText;
    g_cursor_shape = 0x0607;
    g_cursor_column = g_cursor_row = 0;
    vga_set_mode(kModeText);
    // Cleared last, because the mode set above has already counted itself.
    g_serial = 0;
}

void vga_set_mode(uint8_t mode) {
    g_mode = mode;
    if (mode == kModeGraphics) {
        std::memset(pc_segment(kSegVga), 0, 65536);
    } else {
        uint8_t* text = pc_segment(kSegColorText);
        // Blanks the whole 32 KB of text memory, not just the 4000 bytes of page 0, to spaces in
        // light grey on black.
        for (int i = 0; i < 32768; i += 2) {
            text[i] = ' ';
            text[i + 1] = 0x07;
        }
        g_cursor_shape = 0x0607;
    }
    g_cursor_column = g_cursor_row = 0;
    vga_default_palette(mode, g_dac);
    set_bios_mode_bytes();
    ++g_serial;
}

uint8_t vga_mode() { return g_mode; }

// rgb must hold 3 * count bytes. With first 250 and count 10, entries 250 to 255 and then 0 to 3
// are written.
void vga_dac_set_block(uint16_t first, uint16_t count, const uint8_t* rgb) {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = g_dac + 3 * ((first + i) & 0xFF);
        for (int c = 0; c < 3; ++c) e[c] = rgb[3 * i + c] & 0x3F;
    }
    ++g_serial;
}

void vga_dac_get_block(uint16_t first, uint16_t count, uint8_t* rgb) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = g_dac + 3 * ((first + i) & 0xFF);
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = e[c];
    }
}

// This is the live table, so later DAC writes show through the pointer.
const uint8_t* vga_dac() { return g_dac; }

void vga_set_cursor_shape(uint16_t shape) {
    g_cursor_shape = shape;
    set_bios_mode_bytes();
    ++g_serial;
}
uint16_t vga_cursor_shape() { return g_cursor_shape; }

void vga_set_cursor_pos(uint8_t column, uint8_t row) {
    g_cursor_column = column;
    g_cursor_row = row;
    uint8_t* bda = pc_segment(kSegBiosData);
    bda[0x50] = column;
    bda[0x51] = row;
    ++g_serial;
}
uint8_t vga_cursor_column() { return g_cursor_column; }
uint8_t vga_cursor_row() { return g_cursor_row; }
// Compare it for a difference, not for order: the 32-bit count can wrap, and vga_reset sets it
// back to 0.
uint32_t vga_state_serial() { return g_serial; }
