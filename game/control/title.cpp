// The title screen between games, and the frame of the game screen drawn
// before each game.
#include <cstring>

#include "game/control/game.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/tick.h"
#include "toolkit/display/vgapal.h"
#include "toolkit/display/vgaprn.h"
#include "toolkit/services/hisc.h"
#include "toolkit/services/joy.h"
#include "toolkit/services/shell.h"

namespace {

// Draws the title picture, waits there for keys and, when a game is to start, draws the empty game
// screen before returning. Both screens are built alike: the palette goes black, a random texture
// fills the picture, text or lines go on top, and vgapal_apply() reveals the result. Other listed
// keys change a setting, open another screen or quit.
constexpr uint8_t TitleTexture[6] = {124, 125, 126, 133, 134, 135};
constexpr uint8_t GameTexture[5] = {188, 189, 190, 191, 78};
constexpr uint16_t TitleBackground = 134;

struct TitleLine {
    int16_t column, row;
    int16_t colour;
    const char* text;
};

constexpr TitleLine TitleLines[] = {
    {1, 1, 11, "Welcome to Zarvok!"},
    {1, 3, 15, "Brought to you by Tolvane"},
    {1, 5, 10, "Version dated Oct 15 1995"},
    {3, 7, 14, "Controls: (press F1 for Help)"},
    {5, 9, 14, "A,Z - up and down movement"},
    {5, 10, 14, "K,L - left and right movement"},
    {5, 11, 14, "[Space] - fire laser cannon"},
    {5, 12, 14, "[Enter] - fire smart bomb"},
    {5, 13, 14, "[Tab] - hyperspace"},
    {5, 14, 14, "[F1] - help"},
    {5, 15, 14, "[F2] - highscores"},
    {5, 16, 14, "[F5] - sound on/off"},
    {5, 17, 14, "[F9] - shell to DOS"},
    {5, 18, 14, "[F10] - Game Over"},
    {5, 19, 14, "J - joystick on/off (Ctrl-J: Calib)"},
    {3, 21, 14, "Bonuses at every 10,000 points"},
};
constexpr const char* Prompt = "Press enter to start...";
constexpr int16_t PromptRow = 25;

// The whole DAC black, so that nothing shows while a screen is drawn.
void blackout() {
    // Static storage starts as zeros, which is black for every entry. The screen stays dark until
    // the caller runs vgapal_apply().
    static const Palette black = {};
    vgapal_set(black, 256, 0);
}

void texture(const uint8_t* colours, int16_t count) {
    uint8_t* screen = ScreenTarget.pixels;
    // Covers all 320 x 200 = 64000 pixels. The count must not exceed the length of the colour
    // list, as it bounds the random index.
    for (uint16_t i = 0; i < 64000; i++) screen[i] = colours[randbelow(count)];
}

}  // namespace

void titlescreen() {
    blackout();
    texture(TitleTexture, 6);

    PrintState.opaque = 0;
    PrintState.background = TitleBackground;
    for (const TitleLine& line : TitleLines) {
        PrintState.foreground = line.colour;
        vgaprn_gotoxy(line.column, line.row);
        vgaprn_printf("%s", line.text);
    }
    // Score is still 0 before the first game, so no line appears then, nor after a game that ended
    // without points.
    if (Score != 0) {
        PrintState.foreground = 15;
        vgaprn_gotoxy(1, 23);
        vgaprn_printf("Previous score: %lu", (unsigned long)(uint32_t)Score);
    }
    PrintState.foreground = 12;
    vgaprn_gotoxy(1, PromptRow);
    vgaprn_printf("%s", Prompt);
    vgapal_apply();

    for (;;) {
        // The cursor blinks in the cell after the prompt: a block of 12 on 134.
        PrintState.foreground = 12;
        // The print state is set again on every pass, so the cursor does not depend on what a
        // screen opened below left in it.
        PrintState.background = TitleBackground;
        PrintState.opaque = 0;
        // Columns count from 1: the prompt's 23 characters fill columns 1 to 23, and the cursor
        // goes in column 24.
        vgaprn_gotoxy((int16_t)(std::strlen(Prompt) + 1), PromptRow);
        vgaprn_blink_wait(32, 4, 2, kbd_hit);
        switch (kbd_getkey()) {
        case KEY_CTRL_J: joy_calibration_screen(); break;
        case KEY_ENTER:
        case KEY_SPACE:
            // The game screen is drawn here, before zvk_main() calls initgame(), so the counters
            // still hold the previous game's values.
            setupscreen();
            return;
        // Relies on ab_exit() not returning: there is no break, and control would run on into the
        // joystick switch.
        case KEY_ESC: ab_exit(AB_QUIT);
        case 'J':
        case 'j': JoystickOn = !JoystickOn; break;
        case KEY_F1: helpviewer(); break;
        case KEY_F2: hisc_screen(HISC_FAME); break;
        case KEY_F5: sound_toggle(); break;
        case KEY_F9: shell_to_dos(ShellKeepScreen, nullptr, nullptr); break;
        default: break;
        }
    }
}

void setupscreen() {
    blackout();
    texture(GameTexture, 5);
    uint8_t* screen = ScreenTarget.pixels;
    for (uint16_t x = 0; x < 320; x++) {
        screen[x] = 32;
        screen[199 * 320 + x] = 32;
    }
    for (uint16_t y = 0; y < 200; y++) {
        screen[y * 320] = 32;
        screen[y * 320 + 319] = 32;
    }
    // These lines box in the playfield: rows 49 and 178 enclose rows 50 to 177, which is 128 rows.
    // The side lines below replace the border colour in columns 0 and 319.
    for (uint16_t x = 1; x <= 318; x++) {
        screen[49 * 320 + x] = 15;
        screen[178 * 320 + x] = 15;
    }
    for (uint16_t y = 50; y <= 177; y++) {
        screen[y * 320] = 15;
        screen[y * 320 + 319] = 15;
    }

    // Clears what the last game left behind. initscanner() has to precede newblip(), so that the
    // ship gets the first blip.
    clearparticles();
    initscanner();
    clearshots();
    clearpopups();
    clearlasers();
    ShipBlip = newblip(15);   // blip 0, the one drawn two pixels wide

    clearbuffer(0);
    showbuffer();
    vgapal_apply();
}
