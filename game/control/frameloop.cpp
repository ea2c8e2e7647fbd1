// One game: a frame per clock tick from the first wave to the hand-off to the
// high-score screens. The order of the updates in a frame is also the
// stacking order of the picture.
#include <cstdio>

#include "game/control/game.h"
#include "platform/memory.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/dbg.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/tick.h"
#include "toolkit/display/vgaprn.h"
#include "toolkit/services/filevue.h"
#include "toolkit/services/hisc.h"
#include "toolkit/services/joy.h"
#include "toolkit/services/shell.h"

uint16_t QuietFrames;

void helpviewer() {
    dos_nosound();
    filevue_screen("readme.zvk");
}

void frameloopreset() { QuietFrames = 0; }

static void escquits() {
    if (KeyState[SC_ESC]) ab_exit(AB_QUIT);
}

void startgame() {
    kbd_install();
    initlife();
    QuietFrames = 0;
}

// The in-game keys read after the tick wait.
static void gamekeys() {
    if (KeyState[SC_J] & 1) {
        KeyState[SC_J] = 0;
        if (KeyState[SC_CTRL] & 1) {
            KeyState[SC_CTRL] = 0;
            kbd_remove();
            joy_calibration_screen();
            kbd_install();
        } else {
            JoystickOn = !JoystickOn;
            if (JoystickOn)
                dbg_printf("Joystick Enabled...\n");
            else
                dbg_printf("Joystick Disabled...\n");
        }
    }
    if (JoystickOn) joy_read();
    if (KeyState[SC_F1]) {
        KeyState[SC_F1] = 0;
        kbd_remove();
        helpviewer();
        kbd_install();
    }
    if (KeyState[SC_F2]) {
        hisc_screen(HISC_FAME);   // removes the keyboard handler itself
        KeyState[SC_F2] = 0;
        kbd_install();
    }
    if (KeyState[SC_F5]) {
        KeyState[SC_F5] = 0;
        sound_toggle();
    }
    if (KeyState[SC_F9]) {
        kbd_remove();
        shell_to_dos(ShellKeepScreen, nullptr, nullptr);
        kbd_install();   // clears the F9 entry with all others
    }
    if (KeyState[SC_F10] & 1) {
        KeyState[SC_F10] = 0;
        GameOver = 1;
    }
    // A key that reached the BIOS while the handler was away.
    if (kbd_hit()) {
        if (kbd_getkey() == KEY_ESC) ab_exit(AB_QUIT);
        kbd_install();
    }
}

// The frame's picture and world: the clear, then every update once, in the
// order that is also the stacking order of the picture.
void updateframe() {
    clearbuffer((int16_t)FlashColor);
    FlashColor = 0;

    movecamera();
    drawterrain();
    updatestars();
    updateparticles();
    moveship();
    updatehumans();
    updatelasers();
    updatealiens();
    updateshots();
    drawstatus();
    updatepopups();
    checkpressure();
    soundframe();
}

uint16_t gameframe() {
    updateframe();

    if (WaveActive == 0) {
        resetaliens();
        soundoff();
        initwave();
        clearbuffer(0);   // the first shown frame of a wave carries nothing of the old one
    }

    if (AlienCount != 0)
        QuietFrames = 0;
    else
        QuietFrames++;

    if (ShipDying == 0 && ShipGone) {
        soundoff();
        Ships--;
        if (Ships != 0) {
            initlife();
        } else {
            GameOver = 1;
            return GameOver;   // the frame is not shown
        }
    }

    if (ShipDying == 0 && !ShipGone && QuietFrames >= 8) {
        bonustally();
        WaveActive = 0;
    }

    if (dbg_level() != 0) pc_segment(kSegVga)[0] += 1;   // heartbeat pixel

    escquits();
    showbuffer();
    tick_wait();
    if (KeyState[SC_P]) pauseloop();
    gamekeys();
    return GameOver;
}

void bonustally() {
    uint16_t humans = HumanCount;
    uint32_t perhuman = 100 * (uint32_t)((Wave - 1) / 4 + 1);

    soundoff();
    clearbuffer(0);
    showbuffer();
    for (uint16_t k = 0; k <= humans; k++) {
        escquits();
        PrintState.foreground = 11;
        PrintState.background = 0;
        PrintState.opaque = 1;
        vgaprn_gotoxy(13, 12);
        vgaprn_printf("Humans: %2u x %lu", (unsigned)k, (unsigned long)perhuman);
        if (k >= 1) addscore((int32_t)perhuman);
        drawstatus();
        soundbonus();
        tick_wait();
        soundoff();
        tick_wait();
    }
    PrintState.foreground = 10;
    PrintState.background = 0;
    PrintState.opaque = 1;
    vgaprn_gotoxy(13, 15);
    vgaprn_printf("  Bonus:  %lu", (unsigned long)(perhuman * humans));
    for (int16_t i = 0; i < 30; i++) {
        escquits();
        tick_wait();
    }
    WaveActive = 0;
}

// Runs with the keyboard handler removed; P stays set until the install at the end.
void pauseloop() {
    soundoff();
    kbd_remove();
    uint16_t resume = 0;
    while (!resume) {
        vgaprn_gotoxy(18, 14);
        PrintState.foreground = (int16_t)(9 + randbelow(7));
        PrintState.opaque = 0;
        vgaprn_printf("Paused!");
        if (kbd_hit()) {
            switch (kbd_getkey()) {
            case KEY_CTRL_J: joy_calibration_screen(); break;
            case KEY_ENTER:
            case KEY_SPACE:
            case 'P':
            case 'p': resume = 1; break;
            case KEY_ESC: ab_exit(AB_QUIT);
            case KEY_F1: helpviewer(); break;
            case KEY_F2: hisc_screen(HISC_FAME); break;
            case KEY_F5: sound_toggle(); break;
            case KEY_F9: shell_to_dos(ShellKeepScreen, nullptr, nullptr); break;
            case KEY_F10: GameOver = 1; break;   // the pause goes on until a resume key
            default: break;
            }
        }
        tick_wait();
    }
    kbd_install();
}

void gameover() {
    dbg_printf("\rGame Over!\n");
    soundoff();
    kbd_remove();
    std::snprintf(hisc_last_extra, sizeof hisc_last_extra, "[bombs:%u]", (unsigned)Bombs);
    hisc_last_score = Score;
    hisc_last_wave = Wave;
    hisc_screen(HISC_RECORD);   // records the game, with name entry when it ranks
    hisc_screen(HISC_FAME);
}

void playgame() {
    startgame();
    while (gameframe() == 0) {
    }
    gameover();
}
