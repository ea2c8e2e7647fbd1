// The frame tick wait on the BIOS clock, and the global sound switch.
#include "toolkit/display/tick.h"

#include <cstdlib>

#include "platform/cpu.h"
#include "platform/dos.h"

uint16_t LastTick;
bool (*IdleHook)();
uint16_t SoundEnabled = 1;

// Returns as soon as the low word of the tick count differs from the last one seen, so lost
// ticks are never made up: a slow frame is followed by a frame without a wait. While the
// idle hook has nothing to do, the polls that can only read the same count again are
// passed over at once (bios_tick_polls_idle): the wait ends at the same machine time.
uint16_t tick_wait() {
    uint16_t t;
    // One register set for every poll: the call leaves AH as it was.
    PcRegs regs;
    do {
        if (!IdleHook || !IdleHook()) bios_tick_polls_idle(LastTick);
        regs.ah = 0x00;
        pc_int86(0x1A, regs);
        t = regs.dx;
    } while (t == LastTick);
    LastTick = t;
    return t;
}

void tick_wait_n(uint16_t n) {
    while (n-- > 0) tick_wait();
}

void sound_init() {
    SoundEnabled = 1;
    const char* value = dos_getenv("PXVSOUND");
    if (value) SoundEnabled = (uint16_t)std::strtol(value, nullptr, 10);
}

void sound_toggle() {
    SoundEnabled = SoundEnabled == 0 ? 1 : 0;
    if (SoundEnabled) {
        tick_wait();
        dos_sound(5000);
        tick_wait();
        dos_sound(2000);
        tick_wait();
        dos_sound(4000);
        tick_wait();
    }
    dos_nosound();
}

void tick_reset() {
    LastTick = 0;
    IdleHook = nullptr;
    SoundEnabled = 1;
}
