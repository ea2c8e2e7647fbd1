/*
 * Checks the game's fixed palette and the calls that move palettes between memory and the DAC.
 * GamePalette is read as 256 entries of red, green and blue, first at sampled entries and then by
 * the rules its ramps follow. The Vgapal tests start the machine and set mode 13h before they
 * touch the DAC, then compare its 768 bytes with the source. vgapal_apply sends CurrentPalette, so
 * that array has to be filled before the call.
 */
#include "toolkit/display/vgapal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "tests/test_machine.h"

namespace {

void set_mode(uint8_t mode) {
    PcRegs regs;
    // A one-byte mode leaves AH at 0, which selects the BIOS function that sets the video mode.
    regs.ax = mode;
    pc_int86(0x10, regs);
}

struct Entry {
    int index;
    uint8_t r, g, b;
};

TEST(GamePalette, SampledEntriesMatchTheTable) {
    const Entry samples[] = {
        {0, 0, 0, 0},      {4, 42, 0, 0},     {6, 42, 21, 0},    {15, 63, 63, 63},  {16, 59, 59, 59},
        {31, 8, 8, 8},     {32, 63, 0, 0},    {41, 34, 0, 0},    {56, 63, 42, 23},  {63, 39, 19, 0},
        {68, 63, 62, 23},  {79, 16, 16, 0},   {80, 52, 63, 23},  {89, 47, 63, 46},  {100, 1, 50, 0},
        {111, 1, 16, 0},   {115, 31, 63, 62}, {127, 0, 16, 16},  {137, 46, 47, 63}, {142, 8, 9, 63},
        {143, 0, 1, 63},   {153, 0, 0, 34},   {160, 60, 54, 63}, {167, 42, 0, 63},  {184, 56, 0, 57},
        {189, 27, 0, 28},  {195, 63, 53, 47}, {203, 60, 37, 23}, {217, 27, 18, 9},  {223, 10, 8, 3},
        {224, 0, 0, 0},    {231, 0, 0, 0},    {232, 49, 10, 10}, {240, 10, 49, 12}, {247, 11, 10, 49},
        {251, 49, 10, 43}, {254, 49, 10, 10}, {255, 63, 63, 63},
    };
    for (const Entry& e : samples) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(GamePalette[e.index * 3 + 0], e.r);
        EXPECT_EQ(GamePalette[e.index * 3 + 1], e.g);
        EXPECT_EQ(GamePalette[e.index * 3 + 2], e.b);
    }
}

TEST(GamePalette, RampsRunAsDescribed) {
    auto rgb = [](int i, int c) { return (int)GamePalette[i * 3 + c]; };
    // DAC components have 6 bits, so 63 is full brightness.
    for (int v = 0; v < 768; v++) EXPECT_LE(GamePalette[v], 63) << v;
    for (int i = 16; i < 32; i++) {
        EXPECT_TRUE(rgb(i, 0) == rgb(i, 1) && rgb(i, 1) == rgb(i, 2)) << "grey " << i;
        // The first entry of a ramp has no predecessor within it; entry 32, for example, has red
        // 63 after the 8 of entry 31, which ends the greys.
        if (i > 16) {
            EXPECT_LT(rgb(i, 0), rgb(i - 1, 0)) << "grey " << i;
        }
    }
    for (int i = 32; i < 48; i++) {
        EXPECT_EQ(rgb(i, 1) + rgb(i, 2), 0) << "red " << i;
        if (i > 32) {
            EXPECT_LT(rgb(i, 0), rgb(i - 1, 0)) << "red " << i;
        }
    }
    for (int i = 144; i < 160; i++) {
        EXPECT_EQ(rgb(i, 0) + rgb(i, 1), 0) << "blue " << i;
        if (i > 144) {
            EXPECT_LT(rgb(i, 2), rgb(i - 1, 2)) << "blue " << i;
        }
    }
    for (int i = 224; i < 232; i++) EXPECT_EQ(rgb(i, 0) + rgb(i, 1) + rgb(i, 2), 0) << "black " << i;
    // The sixteen text colours are the ones a mode set loads into the first sixteen entries.
    uint8_t standard[768];
    vga_default_palette(kModeGraphics, standard);
    // Sixteen entries of three bytes make the 48 bytes compared.
    EXPECT_EQ(std::memcmp(GamePalette, standard, 48), 0);
}

TEST(Vgapal, ApplyProgramsCurrentPaletteAndSurvivesAModeSwitch) {
    start_test_machine();
    set_mode(0x13);
    std::memcpy(CurrentPalette, GamePalette, sizeof(Palette));
    vgapal_apply();
    EXPECT_EQ(std::memcmp(vga_dac(), GamePalette, 768), 0);
    uint8_t read_back[768] = {};
    vgapal_get(read_back, 256, 0);
    EXPECT_EQ(std::memcmp(read_back, GamePalette, 768), 0);

    set_mode(0x03);
    set_mode(0x13);
    // The mode sets have reloaded the default colours. This check proves that the palette was
    // really lost, so the match below must come from vgapal_apply.
    EXPECT_NE(std::memcmp(vga_dac(), GamePalette, 768), 0);
    vgapal_apply();
    EXPECT_EQ(std::memcmp(vga_dac(), GamePalette, 768), 0);
}

TEST(Vgapal, BlackPaletteLeavesTheFrameBufferAlone) {
    start_test_machine();
    set_mode(0x13);
    std::memcpy(CurrentPalette, GamePalette, sizeof(Palette));
    uint8_t* screen = pc_segment(kSegVga);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a cleared
    // or shifted screen shows up.
    for (int i = 0; i < 64000; i++) screen[i] = (uint8_t)(i * 7);
    static const Palette black = {};
    vgapal_set(black, 256, 0);
    for (int i = 0; i < 768; i++) ASSERT_EQ(vga_dac()[i], 0) << i;
    for (int i = 0; i < 64000; i++) ASSERT_EQ(screen[i], (uint8_t)(i * 7)) << i;
    // This brings the colours back only because setting the black palette left CurrentPalette
    // unchanged.
    vgapal_set(CurrentPalette, 256, 0);
    EXPECT_EQ(std::memcmp(vga_dac(), GamePalette, 768), 0);
}

TEST(Vgapal, PartialBlocksTouchOnlyTheirEntries) {
    start_test_machine();
    set_mode(0x13);
    uint8_t before[768];
    std::memcpy(before, vga_dac(), 768);
    const uint8_t two[6] = {1, 2, 3, 4, 5, 6};
    vgapal_set(two, 2, 250);
    for (int i = 0; i < 768; i++) {
        // Entries 250 and 251 are bytes 750 to 755; the bytes on both sides must keep their old
        // values.
        uint8_t expected = i >= 750 && i < 756 ? two[i - 750] : before[i];
        EXPECT_EQ(vga_dac()[i], expected) << i;
    }
    uint8_t got[9] = {};
    // Reading starts one entry early, so the result is the untouched entry 249, bytes 747 to 749,
    // followed by the six new bytes.
    vgapal_get(got, 3, 249);
    const uint8_t expected[9] = {before[747], before[748], before[749], 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(got, expected, 9), 0);
}

}  // namespace
