// The keyboard and its controller. A front end reports physical keys by their
// set-1 scan code (0xE0xx for the grey keys that send an E0h prefix). The
// keyboard turns them into make and break bytes, repeats a held key as make
// codes (typematic: 500 ms delay, then 10.9 a second) and raises IRQ 1 for each
// byte; the handler at vector 9 reads port 60h. The BIOS default handler keeps
// the shift states and the BIOS key buffer.
#pragma once
#include <cstdint>

constexpr uint16_t kKeyExtended = 0xE000;

void keyboard_reset();
void keyboard_key(uint16_t key, bool down);          // from the front end
void keyboard_release_all();                         // e.g. on focus loss
bool keyboard_busy();                                // bytes still waiting to be delivered
void keyboard_tick(uint64_t now_ns);                 // typematic timing, byte delivery
// The machine time from which keyboard_tick has something to do: 0 while a
// byte waits for delivery, UINT64_MAX when no key is queued or repeating.
// A change of that time is reported with machine_wake.
uint64_t keyboard_next_event_ns();

// The controller's side.
uint8_t keyboard_port60();
bool keyboard_byte_pending();
void keyboard_byte_taken();

// The BIOS: default vector 9 handler, key buffer of (character, scan) pairs.
void bios_keyboard_handler();
bool bios_key_available();
uint16_t bios_key_peek();                            // (scan << 8) | character
uint16_t bios_key_read();                            // removes it; 0 when empty
void bios_key_flush();
bool bios_key_store(uint16_t scan_char);             // false when the buffer is full
uint8_t bios_shift_flags();                          // as 0040:0017
