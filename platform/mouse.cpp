// The INT 33h mouse driver: reset (0), position and buttons (3), set position (4).
#include "platform/mouse.h"

#include "platform/cpu.h"

namespace {
// The driver's code segment: its entry point is not an IRET.
const uint8_t kDriverCode[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0x55, 0x8B, 0xEC, 0x50, 0x53, 0x90, 0x90, 0xCF};
bool g_present = true;
int g_x = 320, g_y = 100;       // driver coordinates, 0..639 x 0..199
uint16_t g_buttons = 0;

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

void mouse_device_reset(bool present) {
    g_present = present;
    g_x = 320;
    g_y = 100;
    g_buttons = 0;
}

const uint8_t* mouse_driver_segment() { return g_present ? kDriverCode : nullptr; }

void mouse_device_move(int x320, int y200) {
    // Screen columns double to driver units: 319 becomes 638, and 400 is held at 639.
    g_x = clamp(x320 * 2, 0, 639);
    g_y = clamp(y200, 0, 199);
}

void mouse_device_button(int button, bool down) {
    // Two buttons exist, as function 0 reports in BX; other numbers are ignored.
    if (button < 0 || button > 1) return;
    uint16_t bit = static_cast<uint16_t>(1u << button);
    // With both buttons down the state is 3; releasing button 1 clears mask 2 and leaves 1.
    g_buttons = down ? (g_buttons | bit) : (g_buttons & ~bit);
}

void mouse_int33(PcRegs& r) {
    switch (r.ax) {
        case 0x0000:
            r.ax = 0xFFFF;
            r.bx = 2;
            // Only the pointer is recentred; buttons held down stay recorded in g_buttons.
            g_x = 320;
            g_y = 100;
            break;
        case 0x0003:
            r.bx = g_buttons;
            r.cx = static_cast<uint16_t>(g_x);
            r.dx = static_cast<uint16_t>(g_y);
            break;
        case 0x0004:
            // CX and DX are taken as signed: FFFFh is -1 and clamps to 0, where an unsigned
            // reading would land on 639.
            g_x = clamp(static_cast<int16_t>(r.cx), 0, 639);
            g_y = clamp(static_cast<int16_t>(r.dx), 0, 199);
            break;
        default: break;
    }
}
