// The one way out of the program: back to text mode, keyboard and speaker released, the reason
// and its clues printed, then an optional directory change or hand-over, and exit.
#include "toolkit/display/ab.h"

#include <cstdlib>
#include <cstring>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "toolkit/display/kbd.h"

// Callers leave clues in these globals, through ab_clue or directly, and then call ab_exit, which
// does not return. ab_exit puts the screen and the hardware back before it prints, because a mode
// change would wipe text already shown. An orderly quit takes the same path as an error but skips
// the message, and may then start another program. A null pointer or a zero number means no clue.
const char* AbortClue;
const char* AbortClue2;
uint32_t AbortClueNumber;

struct AbortMessage {
    uint16_t code;
    const char* text;
};

static const AbortMessage AbortMessages[] = {
    {10, "\nno mem"},       {15, "\nno mouse"},           {30, "\nfile not found"}, {31, "\nno match"},
    {40, "\nfile err"},     {50, "\nscrn err"},           {100, "\nLBM err"},       {105, "\ngeneric err"},
    {111, "\nsvcs bad op"}, {112, "\nsvcs inval struct"}, {113, "\nsvcs misc err"}, {120, "\nAIL error"},
    {130, "\nEMS error"},   {255, "\nlog off (esc)"},
};

void ab_clue(const char* text) {
    // A copy, so that a clue built in a temporary buffer lives until it is printed.
    size_t size = std::strlen(text) + 1;
    char* copy = (char*)dos_farmalloc((uint32_t)size);
    if (copy) {
        std::memcpy(copy, text, size);
        AbortClue = copy;
    } else {
        // With no memory for a copy the caller's own pointer is kept, so that text must then stay
        // valid until ab_exit prints it.
        AbortClue = text;
    }
}

void ab_clear_console(uint8_t attribute) {
    PcRegs regs;
    regs.ax = 0x0600;
    regs.bh = attribute;
    regs.cx = 0;
    regs.dh = 24;
    regs.dl = 79;
    pc_int86(0x10, regs);
    regs = PcRegs();
    regs.ah = 0x02;
    pc_int86(0x10, regs);
}

[[noreturn]] void ab_exit(uint16_t code) {
    PcRegs regs;
    regs.ah = 0x0F;
    pc_int86(0x10, regs);
    // Setting a video mode clears the screen, so a screen already in mode 3 is left alone and
    // keeps its text.
    if (regs.al != 3) {
        regs = PcRegs();
        regs.ax = 0x0003;
        pc_int86(0x10, regs);
    }

    const char* cursor = dos_getenv("PXVCURSOR");
    if (cursor) {
        regs = PcRegs();
        regs.ah = 0x01;
        regs.cx = (uint16_t)std::atoi(cursor);
        pc_int86(0x10, regs);
    }
    const char* color = dos_getenv("PXVCOLOR");
    if (color) ab_clear_console((uint8_t)std::atoi(color));

    // Must come before the wait for Esc below: while the game's own handler holds vector 9, the
    // BIOS gets no keys and dos_getch would wait forever.
    kbd_remove();
    dos_nosound();

    // Turned into 0 before the tests below, so a quit prints no message, ends with status 0 and
    // reaches the hand-over.
    if (code == AB_QUIT) code = 0;
    if (code != 0) {
        const char* text = nullptr;
        for (const AbortMessage& message : AbortMessages) {
            if (message.code == code) text = message.text;
        }
        if (text) {
            dos_puts(text);
        } else {
            dos_printf("\nunkn abcode = %d", (int)code);
        }
        if (code == 255) {
            while (dos_getch() != 27) {
            }
        }
    }

    if (AbortClue) dos_printf("\nclue:'%s'", AbortClue);
    if (AbortClue2) dos_printf("\nclue2:'%s'", AbortClue2);
    if (AbortClueNumber) dos_printf("\nclue:%lu", (unsigned long)AbortClueNumber);

    if (code == 0) {
        const char* dir = dos_getenv("AB_CHDIR");
        if (dir) dos_chdir(dir);
        const char* chain = dos_getenv("AB_CHAIN");
        if (chain) {
            char* argv[] = {const_cast<char*>(chain), nullptr};
            // If the hand-over returns, control falls through to the normal exit.
            dos_execvp(chain, argv);
        }
    }
    dos_exit(code);
}

void ab_reset() {
    AbortClue = nullptr;
    AbortClue2 = nullptr;
    AbortClueNumber = 0;
}
