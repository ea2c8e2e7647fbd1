// The INT 33h mouse driver (functions 0, 3, 4). Driver coordinates are
// 0..639 x 0..199 in mode 13h. A front end reports the pointer in screen
// pixels of 320 x 200 and the buttons.
#pragma once
#include <cstdint>

struct PcRegs;

void mouse_device_reset(bool present);
void mouse_device_move(int x320, int y200);
void mouse_device_button(int button, bool down);     // 0 left, 1 right

// The driver as INT 33h reaches it (cpu.cpp): its code segment, nullptr when
// absent, and its functions.
const uint8_t* mouse_driver_segment();
void mouse_int33(PcRegs& r);
