// Game port 201h: joystick A's two axes and two buttons.
#include "platform/gameport.h"

namespace {
bool g_present = false;
int g_percent[2] = {50, 50};
bool g_button[2] = {false, false};
uint32_t g_reads_since_fire = 0xFFFFFFFFu;
}  // namespace

void gameport_reset() {
    g_present = false;
    g_percent[0] = g_percent[1] = 50;
    g_button[0] = g_button[1] = false;
    g_reads_since_fire = 0xFFFFFFFFu;
}

void gameport_set_stick(bool present, int x_percent, int y_percent) {
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 100 ? 100 : v); };
    g_present = present;
    g_percent[0] = clamp(x_percent);
    g_percent[1] = clamp(y_percent);
}

void gameport_set_button(int button, bool down) {
    if (button == 1 || button == 2) g_button[button - 1] = down;
}

// The one-shot's pulse spans 20 reads at full left/up to 400 at full right/down.
uint32_t gameport_reads_for(int percent) { return 20u + static_cast<uint32_t>(percent) * 380u / 100u; }

void gameport_write() { g_reads_since_fire = 0; }

uint8_t gameport_read() {
    uint8_t v = 0xFF;  // joystick B absent: its axes never drop, its buttons read released
    if (g_button[0]) v &= static_cast<uint8_t>(~0x10);
    if (g_button[1]) v &= static_cast<uint8_t>(~0x20);
    if (g_present) {  // an idle one-shot (never fired) reads 0 too
        for (int axis = 0; axis < 2; ++axis) {
            if (g_reads_since_fire >= gameport_reads_for(g_percent[axis])) v &= static_cast<uint8_t>(~(1u << axis));
        }
    }
    if (g_reads_since_fire != 0xFFFFFFFFu) ++g_reads_since_fire;
    return v;
}
