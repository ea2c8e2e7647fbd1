/*
 * Checks two conversions from host input to PC hardware: USB key usages to set-1 scan codes, and
 * stick deflection to game port timing. The keys are compared with a hand-written table, which
 * then also serves to show that no other usage is mapped. The stick values go on through the
 * emulated port, where a position can be seen only as the number of reads for which an axis bit
 * stays set.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/gameport.h"
#include "platform/keyboard.h"
#include "frontend/shared/keymap_table.h"
#include "tests/test_machine.h"

namespace {

// Or-ed into a make code to tell the grey keys from the keypad keys that share it: E | 0x48 is the
// grey Up, plain 0x48 is keypad 8.
constexpr uint16_t E = kKeyExtended;

// One expected mapping: usage goes in, set1 must come out, and what labels a failure.
struct Key {
    int usage;
    uint16_t set1;
    const char* what;
};

// The 102 keys by USB usage (SDL scancode) and their set-1 make codes.
constexpr Key kKeys[] = {
    {41, 0x01, "Esc"}, {58, 0x3B, "F1"}, {59, 0x3C, "F2"}, {60, 0x3D, "F3"}, {61, 0x3E, "F4"},
    {62, 0x3F, "F5"}, {63, 0x40, "F6"}, {64, 0x41, "F7"}, {65, 0x42, "F8"}, {66, 0x43, "F9"},
    {67, 0x44, "F10"}, {68, 0x57, "F11"}, {69, 0x58, "F12"}, {70, E | 0x37, "PrintScreen"},
    {71, 0x46, "ScrollLock"},
    {53, 0x29, "`"}, {30, 0x02, "1"}, {31, 0x03, "2"}, {32, 0x04, "3"}, {33, 0x05, "4"}, {34, 0x06, "5"},
    {35, 0x07, "6"}, {36, 0x08, "7"}, {37, 0x09, "8"}, {38, 0x0A, "9"}, {39, 0x0B, "0"}, {45, 0x0C, "-"},
    {46, 0x0D, "="}, {42, 0x0E, "Backspace"},
    {43, 0x0F, "Tab"}, {20, 0x10, "Q"}, {26, 0x11, "W"}, {8, 0x12, "E"}, {21, 0x13, "R"}, {23, 0x14, "T"},
    {28, 0x15, "Y"}, {24, 0x16, "U"}, {12, 0x17, "I"}, {18, 0x18, "O"}, {19, 0x19, "P"}, {47, 0x1A, "["},
    {48, 0x1B, "]"}, {40, 0x1C, "Enter"},
    {57, 0x3A, "CapsLock"}, {4, 0x1E, "A"}, {22, 0x1F, "S"}, {7, 0x20, "D"}, {9, 0x21, "F"}, {10, 0x22, "G"},
    {11, 0x23, "H"}, {13, 0x24, "J"}, {14, 0x25, "K"}, {15, 0x26, "L"}, {51, 0x27, ";"}, {52, 0x28, "'"},
    {50, 0x2B, "# (ISO, beside Enter)"},
    {225, 0x2A, "LShift"}, {100, 0x56, "102nd key"}, {29, 0x2C, "Z"}, {27, 0x2D, "X"}, {6, 0x2E, "C"},
    {25, 0x2F, "V"}, {5, 0x30, "B"}, {17, 0x31, "N"}, {16, 0x32, "M"}, {54, 0x33, ","}, {55, 0x34, "."},
    {56, 0x35, "/"}, {229, 0x36, "RShift"},
    {224, 0x1D, "LCtrl"}, {226, 0x38, "LAlt"}, {44, 0x39, "Space"}, {230, E | 0x38, "RAlt"},
    {228, E | 0x1D, "RCtrl"},
    {73, E | 0x52, "Insert"}, {74, E | 0x47, "Home"}, {75, E | 0x49, "PgUp"}, {76, E | 0x53, "Delete"},
    {77, E | 0x4F, "End"}, {78, E | 0x51, "PgDn"}, {82, E | 0x48, "Up"}, {80, E | 0x4B, "Left"},
    {81, E | 0x50, "Down"}, {79, E | 0x4D, "Right"},
    {83, 0x45, "NumLock"}, {84, E | 0x35, "KP /"}, {85, 0x37, "KP *"}, {86, 0x4A, "KP -"},
    {95, 0x47, "KP 7"}, {96, 0x48, "KP 8"}, {97, 0x49, "KP 9"}, {87, 0x4E, "KP +"}, {92, 0x4B, "KP 4"},
    {93, 0x4C, "KP 5"}, {94, 0x4D, "KP 6"}, {89, 0x4F, "KP 1"}, {90, 0x50, "KP 2"}, {91, 0x51, "KP 3"},
    {88, E | 0x1C, "KP Enter"}, {98, 0x52, "KP 0"}, {99, 0x53, "KP ."},
};

TEST(DesktopKeymap, EveryKeyOfThe102KeyKeyboardSendsItsSet1Code) {
    // Collects the usages that may be mapped. A usage entered twice in the table would collapse
    // here and make the count below fall short.
    std::set<int> usages;
    for (const Key& k : kKeys) {
        EXPECT_EQ(keymap_set1_key(k.usage, false), k.set1) << k.what;
        // Ctrl must change nothing for these keys; Pause is the exception and is checked apart.
        EXPECT_EQ(keymap_set1_key(k.usage, true), k.set1) << k.what << " with Ctrl";
        usages.insert(k.usage);
    }
    usages.insert(kUsagePause);
    usages.insert(49);  // the US backslash, in the ISO '#' place
    // The table has 101 rows; Pause and usage 49 make 103.
    EXPECT_EQ(usages.size(), 103u);  // 102 keys, the backslash counted in both layouts
    EXPECT_EQ(keymap_set1_key(49, false), 0x2B);
    // Pause sends Break only with Ctrl.
    EXPECT_EQ(keymap_set1_key(kUsagePause, true), E | 0x46);
    // 0 stands for no key to send.
    EXPECT_EQ(keymap_set1_key(kUsagePause, false), 0);
    // Keys the PC lacks send nothing: the Windows keys, Menu, F13, and out of range.
    for (int usage : {0, 1, 101, 104, 227, 231, -1, 500})
        EXPECT_EQ(keymap_set1_key(usage, false), 0) << "usage " << usage;
    // Nothing else is mapped.
    for (int usage = 0; usage < kKeymapUsages; ++usage) {
        // Sweeps the whole table range, so a stray entry for an unlisted usage fails here.
        if (!usages.count(usage)) {
            EXPECT_EQ(keymap_set1_key(usage, false), 0) << "usage " << usage;
        }
    }
}

TEST(DesktopKeymap, StickPositionSetsTheGamePortTiming) {
    struct Case {
        // In percent of the travel from the centre to one end. With 90, a deflection of 29000 is
        // 88.5 % and counts as centred, while 29900 is 91.2 %, about an eighth of the remaining
        // tenth, which gives 50 + 6 = 56.
        int dead_zone;
        int axis_x, axis_y;
        // 0 is fully left or up, 50 the centre and 100 fully right or down: 16384 is half of the
        // way right, hence 75.
        int percent_x, percent_y;
    };
    const Case cases[] = {
        {0, -32768, 32767, 0, 100},
        {0, 0, 0, 50, 50},
        {0, 16384, -16384, 75, 25},
        {0, -40000, 40000, 0, 100},  // beyond the range: clamped
        // A dead zone centres small deflections and spreads the rest over the whole travel.
        {10, 3000, -3200, 50, 50},
        {10, -32768, 32767, 0, 100},
        {20, 19661, -19661, 75, 25},  // 60 % out: half of the travel beyond the zone
        {90, 29000, 29900, 50, 56},
    };
    start_test_machine();
    for (const Case& c : cases) {
        const int x = keymap_axis_percent(c.axis_x, c.dead_zone), y = keymap_axis_percent(c.axis_y, c.dead_zone);
        EXPECT_EQ(x, c.percent_x) << c.axis_x;
        EXPECT_EQ(y, c.percent_y) << c.axis_y;
        gameport_set_stick(true, x, y);
        // The write starts the timing of both axes, so it has to come after the position is set
        // and before the first read.
        gameport_write();
        uint32_t x_reads = 0, y_reads = 0;
        // The loop must outlast the longest timing, or the counts would be cut short.
        for (int i = 0; i < 1000; ++i) {
            const uint8_t v = gameport_read();
            // Bit 0 is the X axis and bit 1 the Y axis; each sum counts the reads that still found
            // its bit set.
            x_reads += v & 1;
            y_reads += (v >> 1) & 1;
        }
        EXPECT_EQ(x_reads, gameport_reads_for(c.percent_x)) << c.axis_x;
        EXPECT_EQ(y_reads, gameport_reads_for(c.percent_y)) << c.axis_y;
    }
    // Further right reads longer, whatever the step.
    EXPECT_LT(gameport_reads_for(keymap_axis_percent(-1000, 0)), gameport_reads_for(keymap_axis_percent(1000, 0)));
}

}  // namespace
