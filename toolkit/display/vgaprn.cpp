// Text printing into the mode 13h frame buffer with the built-in bitmap fonts:
// the print state, in-band control codes, the state stack, the blinking cursor
// and the one-line editor. The glyphs themselves live in vgaprn_fonts.cpp.
#include "toolkit/display/vgaprn.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/memory.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/tick.h"

// Draws text as fixed-size glyph cells straight into the frame buffer, with one shared PrintState
// holding the font, colours, pixel cursor and control-code progress. vgaprn_puts deals with
// backspace and line ends and passes the rest to vgaprn_putc, which consumes control codes or
// draws a cell and moves the cursor right. A font must be chosen first, because cell size and
// glyphs come from it. The blinking cursor and the line editor work on the same state: they switch
// to opaque drawing while they run and put the old setting back.
ScreenTargetRecord ScreenTarget = {pc_segment(kSegVga), 320};
// The values follow the field order, so the closing 1, 32, 0 mean control codes on, a previous
// character of 32 and no code pending. The 32 matters because vgaprn_puts acts on line ends only
// after a character of 8 or more.
static constexpr PrintStateRecord PrintStateAtStart = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 32, 0};
PrintStateRecord PrintState = PrintStateAtStart;

// Indices into a BuiltinFont.
enum : uint16_t {
    FONT_STATUS = 0, FONT_WIDTH = 1, FONT_HEIGHT = 2, FONT_FIRST = 3, FONT_COUNT = 4,
    // The glyph of character c is string 10 + (c - first character): in a font that starts at 32,
    // 'A' (65) is string 43.
    FONT_OPTIONS = 5, FONT_NAME = 6, FONT_GLYPHS = 10
};

// Cell size, character range and upper_only are left out because vgaprn_pop reads them again from
// the font.
struct SavedPrintState {
    char** font;
    uint16_t cursor_x, cursor_y;
    uint16_t control_codes;
    uint16_t dot_colour;
    int16_t foreground;
    uint16_t background;
    uint8_t opaque;
    uint16_t random_low, random_high;
};

constexpr int16_t PrintStackMax = 5;
static SavedPrintState PrintStack[PrintStackMax];
// Number of saved states, 0 to PrintStackMax, and so also the index of the next free slot.
static int16_t PrintDepth;

// One pixel of the screen target. The offset wraps at 64 KiB like a far
// pointer's offset inside the video segment.
static inline void putpixel(uint16_t x, uint16_t y, uint8_t colour) {
    uint16_t offset = (uint16_t)(x + y * ScreenTarget.width);
    ScreenTarget.pixels[offset] = colour;
}

static inline uint8_t getpixel(uint16_t x, uint16_t y) {
    return ScreenTarget.pixels[(uint16_t)(x + y * ScreenTarget.width)];
}

// Takes cells counted from 1 and stores pixels: with 8 x 8 cells, column 3, row 2 becomes x 16, y
// 8. There is no upper limit.
void vgaprn_gotoxy(int16_t column, int16_t row) {
    if (column < 1) column = 1;
    if (row < 1) row = 1;
    PrintState.cursor_x = (uint16_t)((column - 1) * PrintState.cell_width);
    PrintState.cursor_y = (uint16_t)((row - 1) * PrintState.cell_height);
}

int vgaprn_printf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Text beyond 255 characters is cut, but n is the length the whole text would have had, so the
    // result can be larger than the number printed.
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    vgaprn_puts(text);
    return n;
}

void vgaprn_puts(const char* text) {
    for (; *text != 0; text++) {
        // Sign-extended as a signed char: 255 is -1.
        int16_t c = (int16_t)(int8_t)*text;
        // After a character below 8 this one may be the argument of a control code, so it goes to
        // vgaprn_putc untouched: after code 1, a 10 selects colour 10 instead of starting a new
        // line.
        if (PrintState.control_codes && PrintState.prev_char >= 8) {
            if (c == 8) {
                // Printing the space moves the cursor right again, hence the second step back. At
                // x 0 nothing happens, so a backspace does not climb to the row above.
                if (PrintState.cursor_x != 0) {
                    PrintState.cursor_x = (uint16_t)(PrintState.cursor_x - PrintState.cell_width);
                    vgaprn_putc(' ');
                    PrintState.cursor_x = (uint16_t)(PrintState.cursor_x - PrintState.cell_width);
                }
            } else if (c == 10 || c == 13) {
                // Either character does the whole job, so a CR LF pair moves down two rows.
                PrintState.cursor_x = 0;
                PrintState.cursor_y = (uint16_t)(PrintState.cursor_y + PrintState.cell_height);
            } else {
                vgaprn_putc((uint16_t)c);
            }
        } else {
            vgaprn_putc((uint16_t)c);
        }
        PrintState.prev_char = c;
    }
}

// A pending control code takes c as its argument.
static void controlargument(uint16_t c) {
    switch (PrintState.pending_code) {
    // A 255 in the text arrives here as 65535 after the sign extension in vgaprn_puts, and the
    // cast turns it into -1, the value for random colours.
    case 1: PrintState.foreground = (int16_t)c; break;
    case 2: PrintState.background = c; break;
    case 3: PrintState.opaque = (uint8_t)c; break;
    case 4:
        // Columns and rows count from 0 here, unlike in vgaprn_gotoxy: with 8-pixel cells an
        // argument of 3 gives x 24.
        PrintState.cursor_x = (uint16_t)(c * PrintState.cell_width);
        // 9 is an internal state that cannot clash with a real code, since vgaprn_putc starts
        // codes only for values below 9.
        PrintState.pending_code = 9;   // the row comes next
        return;
    case 9: PrintState.cursor_y = (uint16_t)(c * PrintState.cell_height); break;
    // A code without a case of its own still uses up one argument.
    default: break;
    }
    PrintState.pending_code = 0;
}

void vgaprn_putc(uint16_t c) {
    if (PrintState.control_codes && PrintState.pending_code != 0) {
        controlargument(c);
        return;
    }
    // The code is only noted here; it takes effect when its argument arrives. Code 0 leaves
    // nothing pending and is simply dropped.
    if (PrintState.control_codes && c < 9) {
        PrintState.pending_code = c;
        return;
    }
    if (PrintState.font == nullptr) return;
    // Folding comes before the range test, so a font that ends at the capitals can still print
    // lower-case text.
    if (PrintState.upper_only && c >= 'a' && c <= 'z') c = (uint16_t)(c - 'a' + 'A');
    // Nothing is drawn and the cursor stays for a character the font lacks.
    if (c < PrintState.first_char || c >= PrintState.first_char + PrintState.char_count) return;

    uint8_t ink;
    if (PrintState.foreground == -1) {
        // Scales a draw of 0 to 32767 onto the inclusive range: for 7 to 8, n is 2 and a draw of
        // 20000 gives 7 + 40000 / 32768 = 8. A reversed range falls back to random_low. The draw
        // is made once, so a character has a single colour.
        int32_t n = (int32_t)PrintState.random_high - PrintState.random_low + 1;
        if (n < 1) n = 1;
        ink = (uint8_t)(PrintState.random_low + (int32_t)dos_rand() * n / 32768);
    } else {
        ink = (uint8_t)PrintState.foreground;
    }
    const char* glyph = PrintState.font[FONT_GLYPHS + (c - PrintState.first_char)];
    // The state is read once: the screen writes below could alias it otherwise.
    const uint16_t width = PrintState.cell_width, height = PrintState.cell_height;
    const uint16_t x0 = PrintState.cursor_x, y0 = PrintState.cursor_y;
    const uint8_t paper = (uint8_t)PrintState.background, dot = (uint8_t)PrintState.dot_colour;
    const bool opaque = PrintState.opaque != 0;
    uint8_t* const screen = ScreenTarget.pixels;
    const uint16_t stride = ScreenTarget.width;
    for (uint16_t row = 0; row < height; row++) {
        // Offsets wrap at 64 KiB like a far pointer's offset inside the video segment.
        const uint16_t line = (uint16_t)(x0 + (uint16_t)(y0 + row) * stride);
        if (opaque && (uint32_t)line + width <= 65536u) {  // the common case: a whole row, no wrap
            uint8_t* pixel = screen + line;
            for (uint16_t col = 0; col < width; col++) pixel[col] = glyph[col] != 0 ? ink : paper;
            glyph += width;
            continue;
        }
        for (uint16_t col = 0; col < width; col++) {
            char value = *glyph++;
            uint8_t* pixel = screen + (uint16_t)(line + col);
            // Opaque drawing treats a dot (2) as ink, just like the fast path. Only transparent
            // drawing uses the dot colour, and there a blank leaves the screen pixel as it was.
            if (opaque) {
                *pixel = value != 0 ? ink : paper;
            } else if (value == 1) {
                *pixel = ink;
            } else if (value == 2) {
                *pixel = dot;
            }
        }
    }
    // There is no line wrap at the right edge. Offsets are linear, so with a width of 320 a cell
    // at x 320, y 0 appears at x 0, y 1.
    PrintState.cursor_x = (uint16_t)(PrintState.cursor_x + PrintState.cell_width);
}

void vgaprn_cls(uint16_t colour) {
    // The size is fixed at 320 x 200 bytes and does not follow ScreenTarget.width, so the target
    // must hold at least 64000 bytes.
    std::memset(ScreenTarget.pixels, (uint8_t)colour, 64000);
    PrintState.cursor_x = 0;
    PrintState.cursor_y = 0;
    PrintState.background = colour;
}

// Selecting a font also resets the colours and the opaque flag, so callers set their own colours
// afterwards. The cursor and the control-code fields stay as they are.
void vgaprn_font_builtin(char** font) {
    if (font == nullptr) return;
    PrintState.font = font;
    PrintState.cell_width = (uint16_t)std::atoi(font[FONT_WIDTH]);
    PrintState.cell_height = (uint16_t)std::atoi(font[FONT_HEIGHT]);
    PrintState.first_char = (uint16_t)std::atoi(font[FONT_FIRST]);
    PrintState.char_count = (uint16_t)std::atoi(font[FONT_COUNT]);
    PrintState.upper_only = std::strchr(font[FONT_OPTIONS], 'U') != nullptr;
    PrintState.background = 0;
    PrintState.foreground = 15;
    PrintState.dot_colour = 8;
    PrintState.random_low = 7;
    PrintState.random_high = 8;
    PrintState.opaque = 0;
    // The 'I' mark keeps the conversion to a single run. A second run would stop at the first
    // blank, because blanks become 0, which is also the end of the string. Within one run that
    // does no harm, as p has moved on before the next test. The strings must be writable.
    if (font[FONT_STATUS][0] != 'I') {
        font[FONT_STATUS][0] = 'I';
        for (uint16_t i = 0; i < PrintState.char_count; i++) {
            for (char* p = font[FONT_GLYPHS + i]; *p != 0; p++) {
                if (*p == ' ')
                    *p = 0;
                else if (*p == '*')
                    *p = 1;
                else if (*p == '.')
                    *p = 2;
            }
        }
    }
}

void vgaprn_push() {
    // A push beyond the stack's depth overwrites the newest saved state.
    int16_t at = PrintDepth < PrintStackMax ? PrintDepth : (int16_t)(PrintStackMax - 1);
    SavedPrintState& s = PrintStack[at];
    s.font = PrintState.font;
    s.cursor_x = PrintState.cursor_x;
    s.cursor_y = PrintState.cursor_y;
    s.control_codes = PrintState.control_codes;
    s.dot_colour = PrintState.dot_colour;
    s.foreground = PrintState.foreground;
    s.background = PrintState.background;
    s.opaque = PrintState.opaque;
    s.random_low = PrintState.random_low;
    s.random_high = PrintState.random_high;
    // The depth stays at 5 when the stack is full: after six pushes the first pop returns the
    // sixth state, and the fifth is lost.
    if (PrintDepth < PrintStackMax) PrintDepth++;
}

int16_t vgaprn_pop() {
    PrintDepth--;
    // With nothing saved the depth goes back to 0, the print state is untouched and the result is
    // 0.
    if (PrintDepth < 0) {
        PrintDepth = 0;
        return 0;
    }
    const SavedPrintState& s = PrintStack[PrintDepth];
    // The font comes first because loading it resets colours and opaque, which the lines below
    // then set to the saved values. A null saved font leaves the current one selected.
    vgaprn_font_builtin(s.font);
    PrintState.cursor_x = s.cursor_x;
    PrintState.cursor_y = s.cursor_y;
    PrintState.control_codes = s.control_codes;
    PrintState.dot_colour = s.dot_colour;
    PrintState.foreground = s.foreground;
    PrintState.background = s.background;
    PrintState.opaque = s.opaque;
    PrintState.random_low = s.random_low;
    PrintState.random_high = s.random_high;
    return 1;
}

// Redraws the cell at the cursor once per tick until poll returns something other than 0, and
// returns that value. A non-zero ch blinks by swapping the two colours; 0 shows a solid block
// instead. The cursor is back at its starting place on return.
uint16_t vgaprn_blink_wait(uint16_t ch, uint16_t on_ticks, uint16_t off_ticks, int16_t (*poll)()) {
    if (poll == nullptr) poll = kbd_hit;
    uint8_t saved_opaque = PrintState.opaque;
    PrintState.opaque = 1;
    uint16_t w = PrintState.cell_width, h = PrintState.cell_height;
    uint16_t x0 = PrintState.cursor_x, y0 = PrintState.cursor_y;
    uint8_t under[128];
    // The saved pixels let the block uncover what it hides. The buffer is enough for a cell of 8 x
    // 16; a larger one is not saved.
    bool keep_cell = ch == 0 && w * h <= 128;
    if (keep_cell)
        for (uint16_t r = 0; r < h; r++)
            for (uint16_t c = 0; c < w; c++) under[r * w + c] = getpixel((uint16_t)(x0 + c), (uint16_t)(y0 + r));
    int16_t foreground = PrintState.foreground;
    uint16_t background = PrintState.background;
    int16_t countdown = 0;
    bool inverse = false;
    uint16_t r;

    for (;;) {
        r = (uint16_t)poll();
        // Normal colours return before the last drawing, so the cell is not left inverted and the
        // caller's colours survive.
        if (r != 0) {
            PrintState.foreground = foreground;
            PrintState.background = background;
            inverse = false;
        }
        // Printing the character moves the cursor one cell to the right, so every pass has to put
        // it back first.
        PrintState.cursor_x = x0;
        PrintState.cursor_y = y0;
        if (ch != 0) {
            vgaprn_printf("%c", ch);
        } else {
            for (uint16_t y = 0; y < h; y++)
                for (uint16_t x = 0; x < w; x++) {
                    uint8_t colour = (uint8_t)PrintState.foreground;
                    if (inverse) colour = keep_cell ? under[y * w + x] : (uint8_t)PrintState.background;
                    putpixel((uint16_t)(x0 + x), (uint16_t)(y0 + y), colour);
                }
        }
        if (r != 0) break;
        tick_wait();
        countdown--;
        // The countdown starts at 0, so the very first tick swaps the colours. With on_ticks 4 the
        // next swap follows four ticks later.
        if (countdown > 0) continue;
        if (!inverse) {
            PrintState.foreground = (int16_t)background;
            PrintState.background = (uint16_t)foreground;
            inverse = true;
            countdown = (int16_t)on_ticks;
        } else {
            PrintState.foreground = foreground;
            PrintState.background = background;
            inverse = false;
            countdown = (int16_t)off_ticks;
        }
    }
    PrintState.cursor_x = x0;
    PrintState.cursor_y = y0;
    PrintState.opaque = saved_opaque;
    return r;
}

// Flag bits of vgaprn_input.
enum : uint16_t {
    // The four low bits choose which characters are accepted, and the high bits change how the
    // editor behaves: a value of 3 takes letters and digits only.
    IN_LETTERS = 1 << 0, IN_DIGITS = 1 << 1, IN_OTHERS = 1 << 2, IN_SPACE = 1 << 3,
    IN_UPPER = 1 << 8, IN_LOWER = 1 << 9, IN_HIDDEN = 1 << 10, IN_OVERFLOW_ENDS = 1 << 11,
    IN_AT_END = 1 << 12, IN_FIRST_CLEARS = 1 << 13, IN_OVERWRITE = 1 << 14
};
// Two less than the line width, so the cell after the last character, where the cursor can stand,
// still fits: the first drawing cuts at 59 at most.
constexpr uint16_t InputMaxLength = 58;
constexpr uint16_t InputLineWidth = 60;

// The field: the text (or stars) padded with spaces, cut after cut characters.
static void drawfield(const char* text, uint16_t cut, uint16_t flags, uint16_t x0, uint16_t y0) {
    char line[InputLineWidth + 1];
    // The padding paints over characters left from a longer text, which works because vgaprn_input
    // has switched to opaque drawing.
    std::memset(line, ' ', InputLineWidth);
    line[InputLineWidth] = 0;
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n && i < InputLineWidth; i++) line[i] = (flags & IN_HIDDEN) ? '*' : text[i];
    if (cut < InputLineWidth) line[cut] = 0;
    PrintState.cursor_x = x0;
    PrintState.cursor_y = y0;
    vgaprn_puts(line);
    PrintState.cursor_x = x0;
    PrintState.cursor_y = y0;
}

static bool isletter(uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Edits buffer in place; Esc does not undo the changes. Returns 13 or 27, or the typed key when
// the field is full and IN_OVERFLOW_ENDS is set. buffer must hold len + 2 bytes, because an insert
// into a full field briefly makes the text one character too long.
uint16_t vgaprn_input(char* buffer, uint16_t max_length, uint16_t flags, int16_t (*ready)(),
                      uint16_t (*read)(), int16_t (*poll)()) {
    if (ready == nullptr) ready = kbd_hit;
    if (read == nullptr) read = kbd_getkey;
    if (poll == nullptr) poll = kbd_hit;
    uint16_t len = max_length > InputMaxLength ? InputMaxLength : max_length;

    uint8_t saved_opaque = PrintState.opaque;
    PrintState.opaque = 1;
    uint16_t x0 = PrintState.cursor_x, y0 = PrintState.cursor_y;
    uint16_t n = (flags & IN_AT_END) ? (uint16_t)std::strlen(buffer) : 0;
    bool first_key = true;
    bool insert = (flags & IN_OVERWRITE) == 0;

    if (std::strlen(buffer) > len) buffer[len] = 0;
    if (n > len) n = len;
    drawfield(buffer, (uint16_t)(len + 1), flags, x0, y0);

    uint16_t result;
    for (;;) {
        // Drops the character pushed out by an insert: with len 3, typing X before "abc" gives
        // "Xabc", which becomes "Xab" here.
        if (std::strlen(buffer) > len) buffer[len] = 0;
        uint16_t length = (uint16_t)std::strlen(buffer);
        PrintState.cursor_x = (uint16_t)(x0 + n * PrintState.cell_width);
        PrintState.cursor_y = y0;
        uint16_t shown = ' ';
        if (n < len && n < length) {
            uint8_t at = (uint8_t)buffer[n];
            // Other bytes are shown as a space, since a low value would be taken as a control code
            // when the cursor cell is printed.
            if (at >= 32 && at <= 127) shown = at;
            if (flags & IN_HIDDEN) shown = '*';
        }
        uint16_t r = vgaprn_blink_wait(shown, 4, 2, poll);
        // poll can end the edit itself by returning 13 or 27. Any other value only ends the wait.
        if (r == 13 || r == 27) {
            result = r;
            break;
        }
        // With no key ready the 0 matches no branch and the loop waits again, though it still uses
        // up the first-key state.
        uint16_t key = ready() ? read() : 0;
        bool was_first = first_key;
        first_key = false;

        if (key == 13 || (key >= KEY_F1 && key <= KEY_F10) || key == KEY_UP || key == KEY_PGUP ||
            key == KEY_DOWN || key == KEY_PGDN) {
            result = 13;
            break;
        }
        if (key == 27) {
            result = 27;
            break;
        }
        if (key == 8) {
            if (n > 0) {
                n--;
                // The + 1 carries the terminating NUL along with the rest of the text.
                std::memmove(buffer + n, buffer + n + 1, std::strlen(buffer + n + 1) + 1);
                drawfield(buffer, len, flags, x0, y0);
            }
        } else if (key == KEY_DEL) {
            if (n < length && n < len) {
                std::memmove(buffer + n, buffer + n + 1, std::strlen(buffer + n + 1) + 1);
                drawfield(buffer, len, flags, x0, y0);
            }
        } else if (key == KEY_HOME) {
            n = 0;
        } else if (key == KEY_END) {
            n = length;
        } else if (key == KEY_LEFT) {
            if (n > 0) n--;
        } else if (key == KEY_RIGHT) {
            if (n < length) n++;
        } else if (key == KEY_INS) {
            insert = !insert;
        } else if (key >= 32 && key <= 126) {
            if (n >= len) {
                // The key is handed to the caller unstored and before any filtering.
                if (flags & IN_OVERFLOW_ENDS) {
                    result = key;
                    break;
                }
                continue;
            }
            uint16_t c = key;
            bool pass;
            if (c == ' ' && (flags & IN_SPACE)) {
                pass = true;
            } else if (isletter(c)) {
                pass = (flags & IN_LETTERS) != 0;
                if ((flags & IN_UPPER) && c >= 'a' && c <= 'z') c = (uint16_t)(c - 'a' + 'A');
                if ((flags & IN_LOWER) && c >= 'A' && c <= 'Z') c = (uint16_t)(c - 'A' + 'a');
            } else if (c >= '0' && c <= '9') {
                pass = (flags & IN_DIGITS) != 0;
            } else {
                pass = (flags & IN_OTHERS) != 0;
            }
            if (!pass) continue;
            // Only the very first key replaces the old text, and only with the cursor at the
            // start; an arrow key pressed before it keeps the text.
            if ((flags & IN_FIRST_CLEARS) && n == 0 && was_first) buffer[0] = 0;
            if (insert) {
                std::memmove(buffer + n + 1, buffer + n, std::strlen(buffer + n) + 1);
            } else if (buffer[n] == 0) {
                buffer[n + 1] = 0;   // appending in overwrite mode keeps the text terminated
            }
            buffer[n] = (char)c;
            n++;
            drawfield(buffer, len, flags, x0, y0);
        }
    }
    PrintState.opaque = saved_opaque;
    return result;
}

void vgaprn_reset() {
    ScreenTarget = ScreenTargetRecord{pc_segment(kSegVga), 320};
    PrintState = PrintStateAtStart;
    for (SavedPrintState& s : PrintStack) s = SavedPrintState{};
    PrintDepth = 0;
    vgaprn_font_restore();
}
