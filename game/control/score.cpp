// Score, the bonus ship and bomb every 10,000 points, and the status lines.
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

// Opaque text straight to the screen: each print covers the one before.
void drawstatus() {
    PrintState.foreground = 15;
    PrintState.background = 188;
    PrintState.opaque = 1;
    vgaprn_gotoxy(2, 2);
    vgaprn_printf("Score:%lu", (unsigned long)(uint32_t)Score);
    vgaprn_gotoxy(2, 4);
    vgaprn_printf("Wave: %u", (unsigned)Wave);
    vgaprn_gotoxy(32, 2);
    vgaprn_printf("Ships:%2u", (unsigned)Ships);
    vgaprn_gotoxy(32, 4);
    vgaprn_printf("Bombs:%2u", (unsigned)Bombs);
}
