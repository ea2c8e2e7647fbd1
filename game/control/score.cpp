// Score, the bonus ship and bomb every 10,000 points, and the status lines.
#include <cstring>

#include "game/control/game.h"
#include "toolkit/display/dbg.h"
#include "toolkit/display/vgaprn.h"

void addscore(int32_t points) {
    Score += points;
    // One bonus per call: a second threshold passed here pays on the next call.
    if (Score >= NextBonus) {
        NextBonus += BonusStep;
        Ships++;
        Bombs++;
        dbg_printf("\r**** Bonus Ship and Smart Bomb! ****\n");
    }
}

// A status line is printed only when what it would draw differs from what
// the screen shows: its value, the print state or the pixels of its cells
// changed since it was last printed. Skipped, it leaves the print state as
// the print would, so the pixels and the state are the same every frame.
struct StatusLine {
    uint16_t valid;
    uint32_t value;
    PrintStateRecord before, after;
    ScreenTargetRecord target;
    uint16_t width;                 // bytes of each pixel row kept
    uint8_t pixels[8 * 8 * 16];     // cell rows of up to 16 characters of 8 x 8
};
static StatusLine StatusLines[4];

static uint8_t* statuspixels(const StatusLine& line) {
    return line.target.pixels + line.before.cursor_y * line.target.width + line.before.cursor_x;
}

static int16_t samescreen(const StatusLine& line) {
    const uint8_t* screen = statuspixels(line);
    for (uint16_t r = 0; r < line.before.cell_height; r++)
        if (std::memcmp(screen + r * line.target.width, line.pixels + r * line.width, line.width) != 0) return 0;
    return 1;
}

static void statusline(StatusLine& line, int16_t column, int16_t row, const char* format, uint32_t value) {
    vgaprn_gotoxy(column, row);
    if (line.valid && line.value == value && std::memcmp(&line.before, &PrintState, sizeof PrintState) == 0 &&
        line.target.pixels == ScreenTarget.pixels && line.target.width == ScreenTarget.width && samescreen(line)) {
        PrintState = line.after;
        return;
    }
    line.valid = 0;
    line.before = PrintState;
    line.target = ScreenTarget;
    vgaprn_printf(format, (unsigned long)value);
    line.after = PrintState;
    // Kept only for opaque text in one colour on one row inside the 320 x 200
    // picture (the texts hold no control codes).
    const PrintStateRecord& b = line.before;
    const uint16_t width = (uint16_t)(line.after.cursor_x - b.cursor_x);
    if (!b.opaque || b.foreground == -1 || b.pending_code != 0 || line.after.cursor_y != b.cursor_y ||
        b.cell_height > 8 || width > sizeof line.pixels / 8 || line.after.cursor_x < b.cursor_x ||
        (uint32_t)(b.cursor_y + b.cell_height - 1) * line.target.width + b.cursor_x + width > 64000u)
        return;
    line.width = width;
    const uint8_t* screen = statuspixels(line);
    for (uint16_t r = 0; r < b.cell_height; r++)
        std::memcpy(line.pixels + r * width, screen + r * line.target.width, width);
    line.value = value;
    line.valid = 1;
}

// Opaque text straight to the screen: each print covers the one before.
void drawstatus() {
    PrintState.foreground = 15;
    PrintState.background = 188;
    PrintState.opaque = 1;
    statusline(StatusLines[0], 2, 2, "Score:%lu", (uint32_t)Score);
    statusline(StatusLines[1], 2, 4, "Wave: %lu", Wave);
    statusline(StatusLines[2], 32, 2, "Ships:%2lu", Ships);
    statusline(StatusLines[3], 32, 4, "Bombs:%2lu", Bombs);
}
