// The title screen: its picture, the previous score, the key table; and the
// game screen's frame drawn by setupscreen.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>
#include <vector>

#include "game/control/game.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "tests/screen_text.h"
#include "tests/test_machine.h"
#include "toolkit/display/tick.h"
#include "toolkit/display/vgapal.h"

namespace {

// One byte per pixel and 320 bytes per row, so (1, 2) is byte 641.
uint8_t Pixel(int x, int y) { return pc_segment(kSegVga)[y * 320 + x]; }

// BIOS keys (scan code << 8 | character) handed over one at a time while the
// title screen's cursor blinks; the first hand-over also keeps the picture.
std::deque<uint16_t> g_keys;
// An empty g_picture tells FeedKeys to take a copy at its next call. Both buffers are filled
// together, so clearing g_picture alone renews the pair.
std::vector<uint8_t> g_picture, g_dac;
// Runs as the idle hook while titlescreen waits. The copy must be taken before the first key is
// stored, because a key that starts the game makes titlescreen draw the game screen over the
// title.
bool FeedKeys() {
    if (g_picture.empty()) {
        g_picture.assign(pc_segment(kSegVga), pc_segment(kSegVga) + 64000);
        g_dac.assign(vga_dac(), vga_dac() + 768);
    }
    // The next key waits until the BIOS buffer is empty, so titlescreen has taken each key before
    // it gets another.
    if (!g_keys.empty() && !bios_key_available()) {
        bios_key_store(g_keys.front());
        g_keys.pop_front();
    }
    return true;  // it must see every poll
}

// F10 and F3 have character 0 and can be told apart only by scan code, while J and j share scan
// code 24h and differ only in the character.
constexpr uint16_t BiosEnter = 0x1C0D, BiosSpace = 0x3920, BiosEsc = 0x011B, BiosF10 = 0x4400,
                   BiosF3 = 0x3D00, BiosJ = 0x244A, Biosj = 0x246A, BiosX = 0x2D78, BiosCtrlC = 0x2E03;

class Title : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        initonce();
        // A test must fill g_keys before it calls titlescreen, and the queue must end in Enter,
        // Space or Esc, since the other keys used here do not end the wait.
        IdleHook = FeedKeys;
        g_keys.clear();
        g_picture.clear();
    }
    static uint8_t Shown(int x, int y) { return g_picture[y * 320 + x]; }
};

TEST_F(Title, TextsAtTheirCellsOnTheTexture) {
    struct Line {
        int column, row, colour;
        const char* text;
    } lines[] = {
        {1, 1, 11, "Welcome to Zarvok!"},
        {1, 3, 15, "Brought to you by Tolvane"},
        {1, 5, 10, "Version dated Oct 15 1995"},
        {3, 7, 14, "Controls: (press F1 for Help)"},
        {5, 9, 14, "A,Z - up and down movement"},
        {5, 13, 14, "[Tab] - hyperspace"},
        {5, 18, 14, "[F10] - Game Over"},
        {5, 19, 14, "J - joystick on/off (Ctrl-J: Calib)"},
        {3, 21, 14, "Bonuses at every 10,000 points"},
        {1, 25, 12, "Press enter to start..."},
    };
    Score = 0;
    g_keys = {BiosEnter};
    titlescreen();
    ASSERT_FALSE(g_picture.empty());
    uint8_t* screen = pc_segment(kSegVga);
    std::memcpy(screen, g_picture.data(), 64000);   // read the title back as it was shown
    for (const Line& l : lines)
        EXPECT_EQ(ReadScreenText(l.column, l.row, (int)std::strlen(l.text), l.colour), l.text);
    // Away from the text only the six texture colours show, all of them.
    const std::set<uint8_t> texture = {124, 125, 126, 133, 134, 135};
    std::set<uint8_t> seen;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            // The table's rows count from 1 and y / 8 counts from 0: row 7 is y / 8 = 6. Odd table
            // rows are therefore the even values here, and rows 9 to 19 are left out as a block.
            bool text_row = (y / 8) % 2 == 0 || (y / 8 >= 8 && y / 8 <= 18);
            if (!text_row) {
                ASSERT_TRUE(texture.count(Shown(x, y))) << x << "," << y;
                seen.insert(Shown(x, y));
            }
        }
    EXPECT_EQ(seen, texture);
    // Shown in the game palette.
    EXPECT_TRUE(std::equal(g_dac.begin(), g_dac.end(), CurrentPalette));
}

TEST_F(Title, PreviousScoreOnlyWhenNotZero) {
    struct Case {
        // The largest case does not fit in 16 bits, so it also shows that the score is printed at
        // its full width. A null line means no score may appear.
        int32_t score;
        const char* line;
    } cases[] = {{0, nullptr}, {4711, "Previous score: 4711"}, {2000000000, "Previous score: 2000000000"}};
    for (const Case& c : cases) {
        Score = c.score;
        // Without this FeedKeys would keep the first case's picture, and the later cases would be
        // checked against it.
        g_picture.clear();
        g_keys = {BiosEnter};
        titlescreen();
        uint8_t* screen = pc_segment(kSegVga);
        std::memcpy(screen, g_picture.data(), 64000);
        if (c.line) {
            EXPECT_EQ(ReadScreenText(1, 23, (int)std::strlen(c.line), 15), c.line);
        } else {
            // Text row 23 covers pixel rows 176 to 183. Colour 15 is not among the texture
            // colours, so one such pixel would mean score text.
            for (int i = 22 * 8 * 320; i < 23 * 8 * 320; i++) ASSERT_NE(screen[i], 15) << i;
        }
    }
}

TEST_F(Title, OnlyTheKeysOfTheTableAct) {
    struct Case {
        std::deque<uint16_t> keys;
        uint16_t joystick;
    } cases[] = {
        {{BiosF10, BiosF3, BiosX, BiosEnter}, 0},   // F10 and other keys are ignored
        {{BiosJ, BiosEnter}, 1},
        {{BiosJ, Biosj, BiosJ, BiosSpace}, 1},
        {{Biosj, BiosJ, BiosSpace}, 0},
    };
    for (const Case& c : cases) {
        JoystickOn = 0;
        g_keys = c.keys;
        // The case before left colour 32 in the corner, so without this the check of Pixel(0, 0)
        // would pass on old pixels.
        std::memset(pc_segment(kSegVga), 0, 64000);
        titlescreen();
        // Ignored keys must be consumed as well: none may stay behind in the BIOS buffer for the
        // game to read.
        EXPECT_TRUE(g_keys.empty());
        EXPECT_FALSE(bios_key_available());
        // Each J in either case flips the flag: three flips from 0 leave 1, and two leave 0.
        EXPECT_EQ(JoystickOn, c.joystick);
        EXPECT_EQ(Pixel(0, 0), 32);   // the game screen was set up
    }
}

TEST_F(Title, EscQuits) {
    g_keys = {BiosF10, BiosEsc};
    // The call runs in a child process, so the exit ends only the child and the test program goes
    // on.
    EXPECT_EXIT(titlescreen(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Title, SetupscreenDrawsTheGameScreenFrame) {
    // A live particle is planted so that the 0 expected below can only come from setupscreen.
    ParticleTable[17].life = 4;
    setupscreen();
    struct Case {
        int x, y;
        uint8_t colour;
    } cases[] = {
        {0, 0, 32},    {319, 0, 32},  {160, 0, 32},   {0, 199, 32},  {319, 199, 32}, {0, 30, 32},
        {319, 180, 32}, {0, 49, 32},  {0, 178, 32},   {1, 49, 15},   {318, 49, 15},  {160, 178, 15},
        {0, 50, 15},   {319, 177, 15}, {1, 50, 0},     {318, 177, 0}, {160, 100, 0},  {141, 29, 15},
        {179, 46, 15}, {140, 29, 1},  {95, 30, 1},    {224, 45, 1},  {100, 35, 157},
    };
    // The samples sit on both sides of the edges: at x 0, row 49 is still colour 32 and row 50 is
    // 15, while at x 1 row 49 is 15 and row 50 is already 0.
    for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    // The texture of five colours fills the rest.
    const std::set<uint8_t> texture = {188, 189, 190, 191, 78};
    std::set<uint8_t> seen;
    for (int y = 1; y < 49; y++)
        for (int x = 1; x < 319; x++) {
            if (y >= 29 && y <= 46 && x >= 95 && x <= 224) continue;
            ASSERT_TRUE(texture.count(Pixel(x, y))) << x << "," << y;
            seen.insert(Pixel(x, y));
        }
    // The strip below the playfield is checked for foreign colours only; seen is filled from the
    // upper strip, so all five colours must occur there.
    for (int y = 179; y < 199; y++)
        for (int x = 1; x < 319; x++) ASSERT_TRUE(texture.count(Pixel(x, y))) << x << "," << y;
    EXPECT_EQ(seen, texture);
    EXPECT_EQ(ShipBlip, 0);
    EXPECT_EQ(BlipTable[0].colour, 15);
    EXPECT_EQ(BlipTable[1].offset, 0);
    EXPECT_EQ(ParticleTable[17].life, 0);
    EXPECT_EQ(ParticleRoom, 1);
    EXPECT_TRUE(std::equal(vga_dac(), vga_dac() + 768, CurrentPalette));
}

}  // namespace
