// Laser fire: the colour cycle, the fire latch, a beam's first frame, its
// growth and fraying, expiry, the 10-beam limit and fire while dying.
#include <gtest/gtest.h>

#include "game/control/game.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"
#include "toolkit/services/joy.h"

namespace {

class Lasers : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        initonce();
        initgame();
        initlife();   // CameraX 353, ShipX 423, ShipY 64, at rest facing right
        clearbuffer(0);
    }

    // Takes a world column, so 463 with CameraX 353 reads column 110 of the buffer. There is no
    // range check: a column left of CameraX would read from the row above.
    static uint8_t Pixel(int16_t x, int16_t row) { return PlayBuffer[row * PlayWidth + (x - CameraX)]; }

    // Counts a beam with flag 2 as well, one that has expired but is still to be drawn a last
    // time.
    static int Flying() {
        int n = 0;
        for (int i = 0; i < LaserMax; i++) n += LaserTable[i].flag != 0;
        return n;
    }

    static void Frame(bool space) {
        KeyState[SC_SPACE] = space ? 1 : 0;
        updatelasers();
    }
};

TEST_F(Lasers, ColourRunsUpAndDownBetween48And63) {
    // The cycle is 32 frames long because both ends show twice: 63 in frames 16 and 17, 48 in
    // frames 32 and 33. The frame counter carries over between steps, so they must be in rising
    // order.
    struct Step {
        int frame;
        uint16_t colour;
    } steps[] = {{1, 48}, {2, 49}, {16, 63}, {17, 63}, {18, 62}, {32, 48}, {33, 48}, {34, 49}};
    int frame = 0;
    for (const Step& s : steps) {
        while (frame < s.frame) {
            updatelasers();
            frame++;
        }
        EXPECT_EQ(LaserColor, s.colour) << "frame " << s.frame;
    }
}

// The figures fit a beam that starts at ShipX + 16 = 439 with |dx| and length 24 plus the ship's
// speed. At speed 10 the head moves 34 less the scroll of 10, so it lands on 439 + 24 = 463 as it
// does at rest. After drawing, the length has grown by 16 and |dx| by 2.
TEST_F(Lasers, FirstFrameOfABeam) {
    struct Case {
        uint16_t facing;
        int16_t speed;
        int16_t head, tail;   // world x of the first and last pixel drawn
        int16_t count, dx;    // after the frame
    } cases[] = {
        {0, 0, 463, 440, 40, 26},     // ShipX + 40 back to ShipX + 17: 24 pixels
        {1, 0, 415, 438, 40, -26},
        {0, 10, 463, 430, 50, 36},    // 34 pixels: the length starts at |dx|
        {1, -10, 415, 448, 50, -36},
    };
    for (const Case& c : cases) {
        clearlasers();
        clearbuffer(0);
        // The case before ended with fire held; with the latch still set, the next press would
        // start no beam.
        FireLatch = 0;
        ShipFacing = c.facing;
        ShipSpeed = c.speed;
        Frame(true);
        ASSERT_EQ(Flying(), 1);
        const ObjectRecord& b = LaserTable[0];
        EXPECT_EQ(b.flag, 1);
        EXPECT_EQ(b.x, c.head);
        EXPECT_EQ(b.y, 70);
        EXPECT_EQ(b.count, c.count);
        EXPECT_EQ(b.dx, c.dx);
        // The first 25 pixels from the head always show, later ones may; none outside.
        int16_t back = c.head < c.tail ? 1 : -1;
        int16_t length = (int16_t)((c.tail - c.head) * back + 1);
        for (int16_t j = -2; j < length + 2; j++) {
            uint8_t p = Pixel((int16_t)(c.head + j * back), 70);
            if (j < 0 || j >= length)
                ASSERT_EQ(p, 0) << "facing " << c.facing << " speed " << c.speed << " pixel " << j;
            else if (j < 25)
                ASSERT_EQ(p, LaserColor) << "facing " << c.facing << " speed " << c.speed << " pixel " << j;
            else
                ASSERT_TRUE(p == 0 || p == LaserColor) << "pixel " << j;
        }
    }
}

// The first beam is only 7 frames old at the end, short of the 9 it lasts to the right, so both
// are still counted.
TEST_F(Lasers, OneBeamPerPress) {
    for (int f = 0; f < 5; f++) Frame(true);
    EXPECT_EQ(Flying(), 1);
    Frame(false);
    Frame(true);
    EXPECT_EQ(Flying(), 2);
}

TEST_F(Lasers, JoystickFirstButtonFires) {
    JoystickOn = 1;
    JoyButtons = 0x20;   // first button down
    updatelasers();
    updatelasers();
    EXPECT_EQ(Flying(), 1);
}

TEST_F(Lasers, TenBeamsAtMostAndAPressWhenFullIsForgotten) {
    for (int i = 0; i < LaserMax; i++) {
        ObjectRecord& b = LaserTable[i];
        b.flag = 1;
        b.x = (int16_t)(ShipX + 16);
        b.dx = 24;
        b.count = 24;
        b.y = 70;
    }
    Frame(true);
    for (int i = 0; i < LaserMax; i++) EXPECT_EQ(LaserTable[i].x, ShipX + 40) << "slot " << i;
    // The press made while the table was full has already set the latch, so the freed slot stays
    // empty until fire is released and pressed again.
    LaserTable[3].flag = 0;   // as if it hit something
    Frame(true);
    EXPECT_EQ(LaserTable[3].flag, 0);
    Frame(false);
    Frame(true);
    EXPECT_EQ(LaserTable[3].flag, 1);
    EXPECT_EQ(LaserTable[3].x, ShipX + 40);
}

// The head starts 16 right of ShipX and moves 24, 26, 28 and so on. To the right it is at 16 + 248
// = 264 after 8 frames and at 304 after 9, past the limit of 293. To the left the 16 counts
// against it: 272 after 9 frames, 314 after 10.
TEST_F(Lasers, ExpiresAfter9FramesRightAnd10Left) {
    struct Case {
        uint16_t facing;
        int frames;
    } cases[] = {{0, 9}, {1, 10}};
    for (const Case& c : cases) {
        clearlasers();
        FireLatch = 0;
        ShipFacing = c.facing;
        Frame(true);
        int frame = 1;
        while (LaserTable[0].flag == 1 && frame < 30) {
            Frame(true);
            frame++;
        }
        EXPECT_EQ(LaserTable[0].flag, 2);
        EXPECT_EQ(frame, c.frames) << "facing " << c.facing;
        Frame(false);   // drawn for the last time, then freed
        EXPECT_EQ(LaserTable[0].flag, 0);
    }
}

TEST_F(Lasers, ExpiresOnceTheHeadIsMoreThan293FromTheShip) {
    struct Case {
        int16_t dx;
        uint8_t flag;
    } cases[] = {{30, 1}, {31, 2}, {-30, 1}, {-31, 2}};
    // The limit itself still counts as in range: 263 + 30 = 293 flies on, 263 + 31 = 294 expires.
    for (const Case& c : cases) {
        ObjectRecord& b = LaserTable[0];
        b.flag = 1;
        b.x = (int16_t)(c.dx > 0 ? ShipX + 263 : ShipX - 263);
        b.dx = c.dx;
        b.count = 1;
        updatelasers();
        EXPECT_EQ(b.flag, c.flag) << "dx " << c.dx;
    }
}

TEST_F(Lasers, LongBeamFraysBeyondItsFirst25Pixels) {
    ObjectRecord& b = LaserTable[0];
    b.flag = 1;
    // Keeps the whole beam, from CameraX + 252 back to CameraX + 53, inside the columns that Pixel
    // can read.
    b.x = (int16_t)(CameraX + 250);
    b.dx = 2;
    b.y = 70;
    b.count = 200;
    updatelasers();
    int16_t head = (int16_t)(CameraX + 252);
    int tail = 0;
    for (int16_t j = 0; j < 200; j++) {
        uint8_t p = Pixel((int16_t)(head - j), 70);
        if (j < 25)
            ASSERT_EQ(p, LaserColor) << "pixel " << j;
        else
            tail += p != 0;
    }
    // About 25 x ln(200 / 25), some 52, of the remaining 175.
    EXPECT_GT(tail, 25);
    EXPECT_LT(tail, 90);
    EXPECT_EQ(Pixel((int16_t)(head + 1), 70), 0);
    EXPECT_EQ(Pixel((int16_t)(head - 200), 70), 0);
}

TEST_F(Lasers, NoBeamStartsWhileDyingButFlyingOnesMove) {
    Frame(true);
    ASSERT_EQ(Flying(), 1);
    ShipDying = 4;
    // Releasing fire first clears the latch, so it is ShipDying alone that stops the next press.
    Frame(false);
    Frame(true);
    EXPECT_EQ(Flying(), 1);
    EXPECT_EQ(LaserTable[0].x, ShipX + 40 + 26 + 28);
}

}  // namespace
