// Start-up, the new-game reset, the exit-time guard check and the main cycle.
#include <cstring>

#include "game/control/game.h"
#include "platform/cpu.h"
#include "platform/heap.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/dbg.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/tick.h"
#include "toolkit/display/vgapal.h"
#include "toolkit/display/vgaprn.h"
#include "toolkit/services/emm.h"
#include "toolkit/services/hisc.h"

// Holds the game-wide counters and drives the program: zvk_main() sets up devices and memory once,
// then loops through title screen, counter reset and play. initonce() has to run first, because
// later steps use the tables and playfield buffer it allocates. At exit checkguards() looks for
// stray writes beside that buffer.
int32_t Score;
uint16_t Ships;
uint16_t Bombs;
int32_t NextBonus;
int32_t BonusStep;
uint16_t WaveActive;
uint16_t Wave;
uint16_t GameOver;

static ObjectRecord* newtable(int16_t records) {
    // The calloc leaves every record zeroed, so all slots start with flag 0, which means free.
    return static_cast<ObjectRecord*>(dos_farcalloc((uint32_t)records, sizeof(ObjectRecord)));
}

void initonce() {
    IdleHook = noisetick;   // the crackle goes on while the program waits for ticks
    emm_initialize();
    std::strcpy(hisc_file_name, "zvkhis.dat");
    dbg_printf("ZVK.EXE\n");
    dbg_printf("NUMWAVES = %u\n", (unsigned)NumWaves);
    sound_init();

    PcRegs regs;
    // BIOS video service 0 with mode 13h: 320 x 200 pixels, one byte each.
    regs.ax = 0x0013;
    pc_int86(0x10, regs);
    std::memcpy(CurrentPalette, GamePalette, sizeof(Palette));
    vgapal_apply();
    vgaprn_font_builtin(vgaprn_font_wide);

    dos_srand((uint32_t)dos_time());

    initparticles();
    StarTable = newtable(StarMax);
    LaserTable = newtable(LaserMax);
    AlienTable = newtable(AlienMax);
    HumanTable = newtable(HumanMax);
    ShotTable = newtable(ShotMax);
    PopupTable = newtable(PopupMax);
    if (!StarTable || !LaserTable || !AlienTable || !HumanTable || !ShotTable || !PopupTable) {
        AbortClue = "some object table(s)";
        ab_exit(AB_NO_MEM);
    }

    uint8_t* block = static_cast<uint8_t*>(dos_farmalloc(PlayBlockSize));
    if (block == nullptr) {
        dos_printf("[%lu]", (unsigned long)dos_farcoreleft());
        kbd_getkey();
        AbortClue = "gbl_buffer";
        AbortClueNumber = PlayBlockSize;
        ab_exit(AB_NO_MEM);
    }
    // The guards must start as zeros, since checkguards() counts any other value there as an
    // overrun.
    std::memset(block, 0, PlayBlockSize);
    PlayBuffer = block + PlayGuard;

    // Registered only once PlayBuffer is set, because the check reads through it.
    dos_atexit(checkguards);
    dbg_printf("free memory after initonce: %lu\n", (unsigned long)dos_farcoreleft());
}

void initgame() {
    Score = 0;
    Ships = 4;
    Bombs = 4;
    // addscore() pays at this score and then adds BonusStep, so the next bonus falls due at 20000.
    NextBonus = 10000;
    BonusStep = 10000;
    WaveActive = 0;
    // initwave() adds 1 before using it, so the first wave is number 1.
    Wave = 0;
    ShipDying = 0;
    HumanCount = 1;
    GameOver = 0;
}

// At exit: reports every non-zero byte of the two guard areas around the playfield.
void checkguards() {
    dbg_printf("\rGuard:");
    // This moves the global itself back to the start of the block, so the function can run only
    // once.
    PlayBuffer -= PlayGuard;
    const uint8_t* block = PlayBuffer;
    uint16_t overruns = 0;
    for (uint16_t i = 0; i < PlayGuard; i++) {
        if (block[i] != 0) {
            overruns++;
            dbg_printf("%u,", (unsigned)i);
        }
    }
    for (uint16_t i = PlayBlockSize - PlayGuard; i < PlayBlockSize; i++) {
        if (block[i] != 0) {
            overruns++;
            // The byte is shown as a signed value widened to 16 bits.
            dbg_printf("\n%u,%u", (unsigned)i, (unsigned)(uint16_t)(int16_t)(int8_t)block[i]);
        }
    }
    if (overruns != 0)
        dbg_printf("\a\a\ntotal of %u overruns!", (unsigned)overruns);
    else
        dbg_printf(" checked\n");
}

void zvk_main() {
    initonce();
    for (;;) {
        titlescreen();   // shows the previous game's Score, so the reset comes after it
        initgame();
        playgame();
    }
}

void gamereset() {
    // With these at 0 any score would earn a bonus, so initgame() must run before play.
    Score = NextBonus = BonusStep = 0;
    Ships = Bombs = WaveActive = Wave = GameOver = 0;
}
