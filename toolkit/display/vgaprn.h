// Text printing in mode 13h with the built-in bitmap fonts.
#pragma once
#include <cstdint>

// The surface all toolkit drawing writes to: the mode 13h frame buffer.
struct ScreenTargetRecord {
    uint8_t* pixels;   // top-left pixel
    uint16_t width;    // bytes per row
};
extern ScreenTargetRecord ScreenTarget;

// A built-in font: status, cell width, cell height, first character,
// character count, options, name, three unused strings, then one glyph string
// per character (" " blank, "*" ink, "." dot; converted in place on first use).
typedef char* BuiltinFont[];

struct PrintStateRecord {
    char** font;
    uint16_t cell_width, cell_height;
    uint16_t first_char, char_count;
    uint16_t upper_only;
    uint16_t cursor_x, cursor_y;
    int16_t foreground;   // -1: a random colour per character
    uint16_t background;
    uint16_t dot_colour;
    uint16_t random_low, random_high;
    uint8_t opaque;
    uint16_t control_codes;
    int16_t prev_char;
    uint16_t pending_code;
};
extern PrintStateRecord PrintState;

extern BuiltinFont vgaprn_font_wide;     // 8 x 8, all game text
extern BuiltinFont vgaprn_font_narrow;   // 6 x 8, the high-score screens

// Power-on state: print state and stack as at start, both fonts unconverted.
void vgaprn_reset();
void vgaprn_font_restore();   // vgaprn_fonts.cpp: the fonts as drawn on their sheets

void vgaprn_gotoxy(int16_t column, int16_t row);
int vgaprn_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vgaprn_puts(const char* text);
void vgaprn_putc(uint16_t c);
void vgaprn_cls(uint16_t colour);
void vgaprn_font_builtin(char** font);
void vgaprn_push();
int16_t vgaprn_pop();
uint16_t vgaprn_blink_wait(uint16_t ch, uint16_t on_ticks, uint16_t off_ticks, int16_t (*poll)());
uint16_t vgaprn_input(char* buffer, uint16_t max_length, uint16_t flags, int16_t (*ready)(),
                      uint16_t (*read)(), int16_t (*poll)());
