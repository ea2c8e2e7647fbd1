// The scanner: its frame, the mapping of the planet onto 128 columns, and the
// blip operations written straight into video memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/control/game.h"
#include "platform/memory.h"
#include "tests/test_machine.h"

namespace {

uint8_t* Screen() { return pc_segment(kSegVga); }
uint8_t Pixel(int x, int y) { return Screen()[y * 320 + x]; }

class Scanner : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        std::memset(Screen(), 7, 65536);
        initscanner();
        CameraX = 0;
    }
    static std::vector<uint8_t> Snapshot() { return std::vector<uint8_t>(Screen(), Screen() + 65536); }
};

TEST_F(Scanner, FrameAndInside) {
    struct Case {
        int x, y;
        uint8_t colour;
    } cases[] = {
        {96, 29, 1},   {140, 29, 1},  {141, 29, 15}, {160, 29, 15}, {179, 29, 15}, {180, 29, 1},
        {223, 29, 1},  {141, 46, 15}, {179, 46, 15}, {140, 46, 1},  {180, 46, 1},  {95, 30, 1},
        {95, 45, 1},   {224, 30, 1},  {224, 45, 1},  {96, 30, 157}, {223, 45, 157}, {160, 38, 157},
        // The corners and everything outside stay untouched.
        {95, 29, 7},   {224, 29, 7},  {95, 46, 7},   {224, 46, 7},  {96, 28, 7},   {96, 47, 7},
        {94, 35, 7},   {225, 35, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    int changed = 0;
    for (int i = 0; i < 65536; i++) changed += Screen()[i] != 7;
    EXPECT_EQ(changed, 128 * 16 + 2 * 128 + 2 * 16);
}

TEST_F(Scanner, MappingCentresTheViewAndWraps) {
    struct Case {
        int16_t camera, x, y;
        int column, row;
    } cases[] = {
        {0, 159, 0, 160, 30},       // the middle of the playfield
        {369, 528, 64, 160, 38},
        {369, 423, 127, 146, 45},   // the ship at its place
        {100, 771, 8, 96, 31},      // CameraX + 671 ...
        {100, -253, 8, 96, 31},     // ... and CameraX - 353 share the first column
        {100, 770, 8, 223, 31},     // one unit left of the wrap: the last column
        {100, 100, 0, 140, 30},     // the left edge of the view
        {100, 417, 0, 179, 30},     // its right edge
        {0, 159, -1, 160, 29},      // a row of -1 lands on the frame's top line
    };
    for (const Case& c : cases) {
        CameraX = c.camera;
        initscanner();
        int16_t b = newblip(2);
        ASSERT_EQ(b, 0);
        int16_t other = newblip(9);   // a one-pixel blip
        moveblip(other, c.x, c.y);
        EXPECT_EQ(BlipTable[other].offset, c.row * 320 + c.column) << c.camera << " " << c.x << " " << c.y;
        EXPECT_EQ(Pixel(c.column, c.row), 9);
    }
}

TEST_F(Scanner, NewblipTakesTheFirstFreeAndReusesInOrder) {
    for (int16_t i = 0; i < BlipMax; i++) ASSERT_EQ(newblip(5), i);
    EXPECT_EQ(newblip(5), -1);
    EXPECT_EQ(BlipTable[3].offset, 30 * 320 + 96);
    EXPECT_EQ(BlipTable[3].colour, 5);
    freeblip(7);
    freeblip(3);
    EXPECT_EQ(newblip(11), 3);
    EXPECT_EQ(newblip(12), 7);
    EXPECT_EQ(newblip(12), -1);
    initscanner();
    EXPECT_EQ(newblip(15), 0);
}

TEST_F(Scanner, ShipBlipIsTwoPixelsWideAndOthersOne) {
    int16_t ship = newblip(15);
    int16_t alien = newblip(2);
    moveblip(ship, 159, 64);
    moveblip(alien, 159 + 16, 64);
    EXPECT_EQ(Pixel(160, 38), 15);
    EXPECT_EQ(Pixel(161, 38), 15);
    EXPECT_EQ(Pixel(162, 38), 2);
    EXPECT_EQ(Pixel(163, 38), 157);
    // Moving erases where the blip was.
    moveblip(ship, 159 + 80, 64);
    moveblip(alien, 159 + 80, 0);
    EXPECT_EQ(Pixel(160, 38), 157);
    EXPECT_EQ(Pixel(161, 38), 157);
    EXPECT_EQ(Pixel(162, 38), 157);
    EXPECT_EQ(Pixel(170, 38), 15);
    EXPECT_EQ(Pixel(171, 38), 15);
    EXPECT_EQ(Pixel(170, 30), 2);
    // Freeing blip 0 erases only its first pixel.
    freeblip(ship);
    EXPECT_EQ(Pixel(170, 38), 157);
    EXPECT_EQ(Pixel(171, 38), 15);
}

TEST_F(Scanner, ColourHideAndFree) {
    newblip(15);
    int16_t b = newblip(2);
    moveblip(b, 159, 16);
    colorblip(b, 5);
    EXPECT_EQ(BlipTable[b].colour, 5);
    EXPECT_EQ(Pixel(160, 32), 5);
    hideblip(b);
    EXPECT_EQ(Pixel(160, 32), 157);
    EXPECT_NE(BlipTable[b].offset, 0);
    moveblip(b, 159 + 8, 16);   // drawn again at the next move
    EXPECT_EQ(Pixel(161, 32), 5);
    freeblip(b);
    EXPECT_EQ(Pixel(161, 32), 157);
    EXPECT_EQ(BlipTable[b].offset, 0);
    EXPECT_EQ(newblip(9), b);
}

TEST_F(Scanner, BadIndexOrFreeBlipWritesNothing) {
    int16_t b = newblip(2);
    moveblip(b, 159, 64);
    freeblip(b);
    std::vector<uint8_t> before = Snapshot();
    for (int16_t index : {(int16_t)-1, (int16_t)150, (int16_t)-32768, b, (int16_t)10}) {
        moveblip(index, 300, 64);
        colorblip(index, 4);
        hideblip(index);
        freeblip(index);
    }
    EXPECT_TRUE(Snapshot() == before);
}

}  // namespace
