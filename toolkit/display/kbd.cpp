// The game's own keyboard interrupt handler, and key input one at a time through the BIOS.
#include "toolkit/display/kbd.h"

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/ports.h"

volatile uint8_t KeyState[128];

static bool KbdXtAck;  // strobe the PC/XT acknowledge line after each byte
static bool KbdInstalled;
static bool KbdExitRegistered;
static PcVector KbdOldVector;
static int16_t KbdPushback = -1;

static void kbd_handler() {
    uint8_t code = pc_inp(0x60);
    if (KbdXtAck) {
        uint8_t control = pc_inp(0x61);
        pc_outp(0x61, control | 0x80);
        pc_outp(0x61, control);
    }
    // One read-modify-write of one byte per entry: the main program never sees half an update.
    if (code & 0x80) {
        KeyState[code & 0x7F] = KeyState[code & 0x7F] & 2;
    } else {
        KeyState[code] = KeyState[code] | 3;
    }
    // Scroll Lock hands the keyboard back to the BIOS at once.
    if (KeyState[SC_SCROLLLOCK] & 1) kbd_remove();
    pc_outp(0x20, 0x20);
}

static void kbd_exit() {
    kbd_remove();
}

int16_t kbd_install() {
    if (!KbdExitRegistered) {
        dos_atexit(kbd_exit);
        KbdExitRegistered = true;
    }
    KbdXtAck = dos_getenv("KBDXT") != nullptr;
    if (KbdInstalled) return 0;
    KbdOldVector = pc_getvect(9);
    for (int i = 0; i < 128; i++) KeyState[i] = 0;
    PcVector handler;
    handler.handler = kbd_handler;
    pc_disable();
    pc_setvect(9, handler);
    KbdInstalled = true;
    pc_enable();
    return 0;
}

int16_t kbd_remove() {
    if (KbdInstalled) {
        pc_disable();
        pc_setvect(9, KbdOldVector);
        pc_enable();
        KbdInstalled = false;
    }
    return 0;
}

uint16_t kbd_getkey() {
    dos_flush_stdout();
    if (KbdPushback != -1) {
        uint16_t code = (uint16_t)KbdPushback;
        KbdPushback = -1;
        return code;
    }
    kbd_remove();
    int c = dos_getch();
    if ((c == 0 || c == 224) && kbd_hit()) return (uint16_t)(256 + dos_getch());
    return (uint16_t)c;
}

void kbd_pushkey(uint16_t code) {
    KbdPushback = (int16_t)code;
}

int16_t kbd_hit() {
    return dos_kbhit() != 0;
}

void kbd_flush() {
    while (kbd_hit()) dos_getch();
}

void kbd_reset() {
    for (int i = 0; i < 128; i++) KeyState[i] = 0;
    KbdXtAck = false;
    KbdInstalled = false;
    KbdExitRegistered = false;
    KbdOldVector = PcVector{};
    KbdPushback = -1;
}
