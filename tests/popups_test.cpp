// Score pop-ups: slots, the rising labels, their digits and colour cycle.
#include <gtest/gtest.h>

#include "game/control/game.h"
#include "tests/test_machine.h"

namespace {

// With the camera at zero, a label's x is directly its column in the play buffer.
class Popups : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        initonce();
        CameraX = 0;
        ShipSpeed = 0;
    }
    static int Pixel(int16_t column, int16_t row) { return PlayBuffer[row * PlayWidth + column]; }
    static int Shown() {
        int n = 0;
        for (int16_t i = 0; i < PopupMax; i++) n += PopupTable[i].flag != 0;
        return n;
    }
};

TEST_F(Popups, ElevenLabelsAtOnceShowTenRisingElevenFrames) {
    // The labels stand 16 columns apart. The eleventh finds all ten slots in use and is dropped
    // without replacing an older one. Each starts 5 rows above the given y, at 95.
    for (int16_t i = 0; i < 11; i++) newpopup((int16_t)(20 + 16 * i), 100, 1);
    EXPECT_EQ(Shown(), 10);
    EXPECT_EQ(PopupTable[0].x, 20);
    EXPECT_EQ(PopupTable[1].x, 36);
    EXPECT_EQ(PopupTable[9].x, 164);
    EXPECT_EQ(PopupTable[0].y, 95);
    ShipSpeed = 7;   // labels keep their place in the view
    for (int frame = 1; frame <= 11; frame++) {
        clearbuffer(0);
        updatepopups();
        // A label moves up before it is drawn, so frame 1 shows it at 94. On frame 11 it is drawn
        // a last time and freed in the same update, so its pixel is there while the count is
        // already 0.
        int16_t top = (int16_t)(95 - frame);
        // Column 4 of the label is the top left of its second digit, which has a pixel there.
        for (int16_t i = 0; i < 10; i++) ASSERT_NE(Pixel((int16_t)(20 + 16 * i + 4), top), 0) << frame << " " << i;
        EXPECT_EQ(Pixel(20 + 16 * 10 + 4, top), 0) << "the eleventh label";
        EXPECT_EQ(Shown(), frame < 11 ? 10 : 0) << "frame " << frame;
    }
    clearbuffer(0);
    updatepopups();
    for (int16_t row = 0; row < PlayHeight; row++) ASSERT_EQ(Pixel(24, row), 0);
}

TEST_F(Popups, DigitsAndColourCycles) {
    // Kind 1 spells 500 with the 5 cycling, kind 2 spells 1000 with the leading 10 cycling.
    struct Case {
        int16_t kind;
        const char* rows[5];   // C cycling, 9 colour 9, . transparent
        uint8_t cycle[4];      // by frame bit-and 3
    } cases[] = {
        {1, {"CCC.999.999", "C...9.9.9.9", "CCC.9.9.9.9", "..C.9.9.9.9", "CCC.999.999"}, {71, 95, 119, 15}},
        {2, {"C.CCC.999.999", "C.C.C.9.9.9.9", "C.C.C.9.9.9.9", "C.C.C.9.9.9.9", "C.CCC.999.999"},
         {55, 183, 15, 119}},
    };
    for (const Case& c : cases) {
        for (int16_t i = 0; i < PopupMax; i++) PopupTable[i].flag = 0;
        // All flags are clear, so the new label takes slot 0 and with it this counter. The first
        // update raises it to 6, and 6 & 3 = 2 picks the third colour, 119 for kind 1; the next
        // steps use entries 3, 0 and 1.
        PopupTable[0].frame = 5;   // a new label keeps the slot's old counter
        newpopup(50, 60, c.kind);
        for (int step = 0; step < 4; step++) {
            clearbuffer(0);
            updatepopups();
            uint8_t colour = c.cycle[(6 + step) & 3];
            int16_t top = (int16_t)(55 - 1 - step);
            for (int r = 0; r < 5; r++)
                for (int col = 0; c.rows[r][col]; col++) {
                    char v = c.rows[r][col];
                    int expected = v == 'C' ? colour : v == '9' ? 9 : 0;
                    ASSERT_EQ(Pixel((int16_t)(50 + col), (int16_t)(top + r)), expected)
                        << "kind " << c.kind << " step " << step << " at " << col << "," << r;
                }
        }
    }
}

}  // namespace
