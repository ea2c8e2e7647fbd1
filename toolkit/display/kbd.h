// The game's keyboard handler (KeyState) and one-at-a-time key input through the BIOS.
#pragma once
#include <cstdint>

// Bit 0: held; bit 1: pressed since last cleared. Indexed by set-1 scan code.
extern volatile uint8_t KeyState[128];

enum : uint8_t {
    SC_ESC = 1, SC_TAB = 15, SC_P = 25, SC_ENTER = 28, SC_CTRL = 29, SC_A = 30, SC_J = 36,
    SC_K = 37, SC_L = 38, SC_Z = 44, SC_SPACE = 57, SC_F1 = 59, SC_F2 = 60, SC_F5 = 63,
    SC_F9 = 67, SC_F10 = 68, SC_SCROLLLOCK = 70, SC_UP = 72, SC_LEFT = 75, SC_RIGHT = 77,
    SC_DOWN = 80
};

// Key codes of kbd_getkey: the character for keys that have one, else 256 + scan code.
enum : uint16_t {
    KEY_CTRL_J = 10, KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32,
    KEY_F1 = 315, KEY_F2 = 316, KEY_F3 = 317, KEY_F4 = 318, KEY_F5 = 319, KEY_F6 = 320,
    KEY_F7 = 321, KEY_F8 = 322, KEY_F9 = 323, KEY_F10 = 324, KEY_HOME = 327, KEY_UP = 328,
    KEY_PGUP = 329, KEY_LEFT = 331, KEY_RIGHT = 333, KEY_END = 335, KEY_DOWN = 336,
    KEY_PGDN = 337, KEY_INS = 338, KEY_DEL = 339, KEY_CTRL_LEFT = 371, KEY_CTRL_RIGHT = 372
};

// Power-on state: handler not installed, no key held or pushed back.
void kbd_reset();
int16_t kbd_install();
int16_t kbd_remove();
uint16_t kbd_getkey();
void kbd_pushkey(uint16_t code);
int16_t kbd_hit();
void kbd_flush();
