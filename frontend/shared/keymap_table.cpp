#include "frontend/shared/keymap_table.h"

#include <array>
#include <cstddef>

#include "platform/keyboard.h"

namespace {

constexpr uint16_t E = kKeyExtended;

struct Place {
    uint8_t usage;
    uint16_t key;
};

// Every key of the 102-key keyboard by its USB usage.
constexpr Place kPlaces[] = {
    // Letters.
    {4, 0x1E}, {5, 0x30}, {6, 0x2E}, {7, 0x20}, {8, 0x12}, {9, 0x21}, {10, 0x22}, {11, 0x23}, {12, 0x17},
    {13, 0x24}, {14, 0x25}, {15, 0x26}, {16, 0x32}, {17, 0x31}, {18, 0x18}, {19, 0x19}, {20, 0x10},
    {21, 0x13}, {22, 0x1F}, {23, 0x14}, {24, 0x16}, {25, 0x2F}, {26, 0x11}, {27, 0x2D}, {28, 0x15},
    {29, 0x2C},
    // 1 .. 9, 0.
    {30, 0x02}, {31, 0x03}, {32, 0x04}, {33, 0x05}, {34, 0x06}, {35, 0x07}, {36, 0x08}, {37, 0x09},
    {38, 0x0A}, {39, 0x0B},
    // Enter, Esc, Backspace, Tab, Space, - = [ ] \ (and the ISO key in its place) ; ' ` , . /
    {40, 0x1C}, {41, 0x01}, {42, 0x0E}, {43, 0x0F}, {44, 0x39}, {45, 0x0C}, {46, 0x0D}, {47, 0x1A},
    {48, 0x1B}, {49, 0x2B}, {50, 0x2B}, {51, 0x27}, {52, 0x28}, {53, 0x29}, {54, 0x33}, {55, 0x34},
    {56, 0x35},
    // Caps Lock, F1 .. F12, Print Screen, Scroll Lock.
    {57, 0x3A}, {58, 0x3B}, {59, 0x3C}, {60, 0x3D}, {61, 0x3E}, {62, 0x3F}, {63, 0x40}, {64, 0x41},
    {65, 0x42}, {66, 0x43}, {67, 0x44}, {68, 0x57}, {69, 0x58}, {70, E | 0x37}, {71, 0x46},
    // The grey block: Insert, Home, Page Up, Delete, End, Page Down, Right, Left, Down, Up.
    {73, E | 0x52}, {74, E | 0x47}, {75, E | 0x49}, {76, E | 0x53}, {77, E | 0x4F}, {78, E | 0x51},
    {79, E | 0x4D}, {80, E | 0x4B}, {81, E | 0x50}, {82, E | 0x48},
    // Num Lock and the keypad: / * - + Enter 1 .. 9 0 .
    {83, 0x45}, {84, E | 0x35}, {85, 0x37}, {86, 0x4A}, {87, 0x4E}, {88, E | 0x1C}, {89, 0x4F},
    {90, 0x50}, {91, 0x51}, {92, 0x4B}, {93, 0x4C}, {94, 0x4D}, {95, 0x47}, {96, 0x48}, {97, 0x49},
    {98, 0x52}, {99, 0x53},
    // The 102nd key (ISO, left of Z).
    {100, 0x56},
    // Left Ctrl, Shift, Alt; right Ctrl, Shift, Alt.
    {224, 0x1D}, {225, 0x2A}, {226, 0x38}, {228, E | 0x1D}, {229, 0x36}, {230, E | 0x38},
};

constexpr std::array<uint16_t, kKeymapUsages> make_table() {
    std::array<uint16_t, kKeymapUsages> t{};
    for (const Place& p : kPlaces) t[p.usage] = p.key;
    return t;
}
constexpr std::array<uint16_t, kKeymapUsages> kTable = make_table();

}  // namespace

uint16_t keymap_set1_key(int usage, bool ctrl_held) {
    if (usage == kUsagePause) return ctrl_held ? static_cast<uint16_t>(E | 0x46) : 0;
    if (usage < 0 || usage >= kKeymapUsages) return 0;
    return kTable[static_cast<size_t>(usage)];
}

int keymap_axis_percent(int axis_value, int dead_zone_percent) {
    const int v = axis_value < -32768 ? -32768 : axis_value > 32767 ? 32767 : axis_value;
    const int dz = dead_zone_percent < 0 ? 0 : dead_zone_percent > 90 ? 90 : dead_zone_percent;
    if (dz == 0) return ((v + 32768) * 100 + 32767) / 65535;
    // Deflection from the centre in 1/32768ths, outside the dead zone rescaled to 0..32768.
    const int64_t span = v < 0 ? 32768 : 32767;
    const int64_t mag = v < 0 ? -static_cast<int64_t>(v) : v;
    const int64_t dead = span * dz / 100;
    if (mag <= dead) return 50;
    const int64_t half = ((mag - dead) * 50 + (span - dead) / 2) / (span - dead);
    return static_cast<int>(v < 0 ? 50 - half : 50 + half);
}
