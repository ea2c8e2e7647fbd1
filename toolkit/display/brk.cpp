// Ctrl-C (vector 23h) and Ctrl-Break (vector 1Bh) taken over: the handlers only count presses,
// and DOS break checking is off while they are in place.
#include "toolkit/display/brk.h"

#include "platform/cpu.h"
#include "platform/dos.h"

// Installs are counted, so nested users can each pair brk_install with brk_remove. The first
// install saves the old vectors and the DOS break flag, and the remove that brings the count to
// zero puts them back. The handlers run as interrupts and touch nothing but this counter, which is
// why it is volatile; it wraps from 255 to 0.
volatile uint8_t BreakCount;

static uint8_t BrkInstallCount;
static uint8_t BrkSavedFlag;
static PcVector BrkOldCtrlC;
static PcVector BrkOldCtrlBreak;

static void brk_ctrlc_handler() {
    BreakCount = (uint8_t)(BreakCount + 1);
}
static void brk_ctrlbreak_handler() {
    BreakCount = (uint8_t)(BreakCount + 1);
}

static PcVector brk_swap_vector(uint8_t intno, void (*handler)()) {
    PcVector mine;
    mine.handler = handler;
    // Interrupts stay off so that nothing can change or use the vector between reading the old one
    // and writing ours.
    pc_disable();
    PcVector old = pc_getvect(intno);
    pc_setvect(intno, mine);
    pc_enable();
    return old;
}

static void brk_restore_vector(uint8_t intno, PcVector old) {
    pc_disable();
    pc_setvect(intno, old);
    pc_enable();
}

void brk_install() {
    if (BrkInstallCount == 0) {
        BrkOldCtrlC = brk_swap_vector(0x23, brk_ctrlc_handler);
        BrkOldCtrlBreak = brk_swap_vector(0x1B, brk_ctrlbreak_handler);
        dos_atexit(brk_remove);
        PcRegs regs;
        // DOS function 33h: AL = 0 reads the break flag into DL, AL = 1 sets it from DL.
        regs.ax = 0x3300;
        pc_int86(0x21, regs);
        BrkSavedFlag = regs.dl;
        regs = PcRegs();
        regs.ax = 0x3301;
        regs.dl = 0;
        pc_int86(0x21, regs);
    }
    BrkInstallCount++;
    // A nested install also clears the count, so presses not yet read by an outer user are lost.
    BreakCount = 0;
}

void brk_remove() {
    if (BrkInstallCount == 1) {
        brk_restore_vector(0x23, BrkOldCtrlC);
        brk_restore_vector(0x1B, BrkOldCtrlBreak);
        PcRegs regs;
        regs.ax = 0x3301;
        regs.dl = BrkSavedFlag;
        pc_int86(0x21, regs);
    }
    // A remove without an install does nothing; the test keeps the count from wrapping to 255.
    if (BrkInstallCount != 0) BrkInstallCount--;
}

// Clears the bookkeeping only; vectors and the DOS flag are not restored here.
void brk_reset() {
    BreakCount = 0;
    BrkInstallCount = 0;
    BrkSavedFlag = 0;
    BrkOldCtrlC = PcVector{};
    BrkOldCtrlBreak = PcVector{};
}
