// The ship: its pictures, the speed law, climb and dive, hyperspace, the smart
// bomb, the death sequence, the collision box and the camera.
#include <gtest/gtest.h>

#include <vector>

#include "game/control/game.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"
#include "toolkit/services/joy.h"

namespace {

class Ship : public ::testing::Test {
protected:
    // Each test starts from a new life and an empty play buffer. The three init calls run from the
    // widest scope to the narrowest, after the machine they work on has been started.
    void SetUp() override {
        start_test_machine();
        initonce();
        initgame();
        initlife();
        clearbuffer(0);
    }

    static uint8_t Pixel(int16_t column, int16_t row) { return PlayBuffer[row * PlayWidth + column]; }

    // Writes exactly 1 or 0, so bit 1 is clear as well; tests that need that bit store into
    // KeyState directly.
    static void Hold(uint8_t scan, bool down) { KeyState[scan] = down ? 1 : 0; }
};

uint8_t RightPixel(int r, int c) { return ShipRightSprite.pixels[r * 32 + c]; }

TEST_F(Ship, SpritesAreTheDrawnShipAndItsMirror) {
    ASSERT_EQ(ShipRightSprite.width, 32);
    ASSERT_EQ(ShipRightSprite.height, 7);
    ASSERT_EQ(ShipLeftSprite.width, 32);
    ASSERT_EQ(ShipLeftSprite.height, 7);
    struct Case {
        int row, column;
        uint8_t colour;
    } cases[] = {
        {0, 0, 12},  {0, 3, 12},  {0, 4, 0},   {1, 5, 12},  {1, 6, 0},   {2, 0, 0},
        {2, 8, 12},  {2, 19, 11}, {2, 22, 11}, {2, 23, 0},  {3, 2, 3},   {3, 12, 3},
        {3, 13, 0},  {3, 18, 11}, {3, 24, 11}, {4, 1, 0},   {4, 2, 5},   {4, 26, 5},
        {4, 27, 0},  {5, 11, 13}, {5, 12, 15}, {5, 13, 13}, {5, 22, 15}, {5, 23, 13},
        {5, 28, 13}, {5, 29, 0},  {6, 0, 10},  {6, 6, 10},  {6, 7, 14},  {6, 31, 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RightPixel(c.row, c.column), c.colour) << "row " << c.row << " column " << c.column;
    // Opaque pixels per row, which catches a stray pixel anywhere else.
    const int opaque[7] = {4, 6, 12, 18, 25, 27, 32};
    for (int r = 0; r < 7; r++) {
        int n = 0;
        for (int c = 0; c < 32; c++) n += RightPixel(r, c) != 0;
        EXPECT_EQ(n, opaque[r]) << "row " << r;
        // Column c of the left sprite must equal column 31 - c of the right one, so column 0 is
        // checked against column 31.
        for (int c = 0; c < 32; c++)
            ASSERT_EQ(ShipLeftSprite.pixels[r * 32 + c], RightPixel(r, 31 - c)) << r << "," << c;
    }
}

TEST_F(Ship, IsDrawnAtItsRowAndColumn) {
    moveship();
    int16_t column = (int16_t)(ShipX - CameraX);   // 70 at the start of a life
    // Transparent pixels are compared too: they are 0 in the sprite and must leave the cleared
    // buffer at 0.
    for (int r = 0; r < 7; r++)
        for (int c = 0; c < 32; c++)
            ASSERT_EQ(Pixel((int16_t)(column + c), (int16_t)(64 + r)), RightPixel(r, c)) << r << "," << c;
}

// Keys held for each frame, and the speed after it.
struct Steer {
    const char* name;
    int16_t speed;
    uint16_t facing;
    std::vector<uint8_t> keys;   // 0 = nothing held
    std::vector<int16_t> speeds;
};

TEST_F(Ship, SpeedLawThrustBrakingAndFriction) {
    const uint8_t R = SC_RIGHT, L = SC_LEFT, K = SC_K, Lk = SC_L;
    // Thrust adds 2 a frame up to 10, and coasting loses 1 every other frame: 10, 9, 9, 8, 8. A
    // key held against the motion takes 2 on the first frame and 4 on the next ones until the ship
    // stops: 10, 8, 4, 0. After a single press the ship has turned and brakes by 2 a frame without
    // any key.
    const Steer cases[] = {
        {"right from rest, then released", 0, 0, {R, R, R, R, R, R, R, 0, 0, 0, 0},
         {2, 4, 6, 8, 10, 10, 10, 9, 9, 8, 8}},
        {"left held at 10 facing right", 10, 0, {L, L, L, L, L, L, L, L, L},
         {8, 4, 0, -2, -4, -6, -8, -10, -10}},
        {"left once at 10 facing right", 10, 0, {L, 0, 0, 0, 0, 0}, {8, 6, 4, 2, 0, 0}},
        {"K from rest facing right, then L", 0, 0, {K, K, 0, Lk}, {0, -2, -1, 1}},
    };
    for (const Steer& s : cases) {
        // All four values are set again because each case would otherwise go on from the one
        // before. The sprite has to agree with the facing.
        ShipSpeed = s.speed;
        ShipFacing = s.facing;
        ShipSprite = s.facing ? &ShipLeftSprite : &ShipRightSprite;
        ThrustIdle = 0;
        for (size_t f = 0; f < s.keys.size(); f++) {
            if (s.keys[f]) Hold(s.keys[f], true);
            moveship();
            if (s.keys[f]) Hold(s.keys[f], false);
            // Every speed builds on the last one, so the first wrong frame ends the test.
            ASSERT_EQ(ShipSpeed, s.speeds[f]) << s.name << ", frame " << f + 1;
        }
    }
}

TEST_F(Ship, ThrustTurnsTheShip) {
    Hold(SC_LEFT, true);
    moveship();
    EXPECT_EQ(ShipFacing, 1);
    EXPECT_EQ(ShipSprite, &ShipLeftSprite);
    Hold(SC_LEFT, false);
    Hold(SC_RIGHT, true);
    moveship();
    EXPECT_EQ(ShipFacing, 0);
    EXPECT_EQ(ShipSprite, &ShipRightSprite);
}

// A frame moves the ship 4 rows and stops at the edge: row 2 goes to 0 and not -2, row 118 to 120
// and not 122. With both keys held, up wins and 64 becomes 60.
TEST_F(Ship, ClimbAndDiveStayWithinRows0To120) {
    struct Case {
        int16_t row;
        std::vector<uint8_t> keys;
        int16_t expected;
    } cases[] = {
        {64, {SC_UP}, 60},   {64, {SC_A}, 60},    {64, {SC_DOWN}, 68},         {64, {SC_Z}, 68},
        {2, {SC_UP}, 0},     {0, {SC_UP}, 0},     {118, {SC_DOWN}, 120},       {120, {SC_DOWN}, 120},
        {64, {}, 64},        {64, {SC_UP, SC_DOWN}, 60},
    };
    for (const Case& c : cases) {
        ShipY = c.row;
        for (uint8_t k : c.keys) Hold(k, true);
        moveship();
        for (uint8_t k : c.keys) Hold(k, false);
        EXPECT_EQ(ShipY, c.expected) << "from row " << c.row;
    }
}

TEST_F(Ship, OnlyBitZeroCountsAsHeld) {
    KeyState[SC_RIGHT] = 2;   // pressed and released since last cleared
    KeyState[SC_DOWN] = 2;
    moveship();
    EXPECT_EQ(ShipSpeed, 0);
    EXPECT_EQ(ShipY, 64);
}

TEST_F(Ship, TabJumpsForOneFrameThenStops) {
    Hold(SC_RIGHT, true);
    // Seeding, drawing and seeding again gives the number that moveship will draw for the jump.
    // This holds as long as the jump is the first draw moveship makes.
    dos_srand(77);
    int16_t jump = randbelow(1024);
    dos_srand(77);
    KeyState[SC_TAB] = 3;
    moveship();
    EXPECT_EQ(KeyState[SC_TAB], 0);
    // The jump replaces the speed outright; the Right key held at the same time adds nothing to
    // it.
    EXPECT_EQ(ShipSpeed, jump);
    EXPECT_EQ(HyperLast, 1);

    moveship();   // Right still held: the speed is 0 all the same
    EXPECT_EQ(ShipSpeed, 0);
    EXPECT_EQ(HyperLast, 0);

    // A second Tab in the frame right after a jump starts a new jump.
    KeyState[SC_TAB] = 1;
    moveship();
    // The next press is meant to fall in the frame after a jump, so the test is pointless unless
    // this one took place.
    ASSERT_EQ(HyperLast, 1);
    dos_srand(78);
    jump = randbelow(1024);
    dos_srand(78);
    KeyState[SC_TAB] = 1;
    moveship();
    EXPECT_EQ(ShipSpeed, jump);
    EXPECT_EQ(HyperLast, 1);
}

TEST_F(Ship, TabIsConsumedWhileDying) {
    ShipDying = 3;
    ShipSpeed = 0;
    KeyState[SC_TAB] = 1;
    moveship();
    // The press is used up although no jump follows, so it cannot set one off later.
    EXPECT_EQ(KeyState[SC_TAB], 0);
    EXPECT_EQ(HyperLast, 0);
    EXPECT_EQ(ShipSpeed, 0);
}

TEST_F(Ship, EnterFiresOneBombPerPressAndNoneWhenOut) {
    Bombs = 2;
    // The Enter entry as each frame finds it: a press, a key repeat, released, ...
    struct Frame {
        uint8_t enter;
        uint16_t bombs, blast, flash;
    } frames[] = {
        {3, 1, 1, 12}, {1, 1, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0},
        {1, 0, 1, 12}, {0, 0, 0, 0}, {1, 0, 0, 0},   // out of bombs: no blast, no flash
    };
    // moveship clears the entry each frame, so a 1 right after a press stands for the key repeat
    // and fires nothing. A frame that finds 0 arms the key again, which is why the fifth frame
    // drops the second bomb.
    int n = 0;
    for (const Frame& f : frames) {
        n++;
        // Cleared before each frame, so a 12 afterwards comes from this frame's blast and not from
        // an earlier one.
        FlashColor = 0;
        KeyState[SC_ENTER] = f.enter;
        moveship();
        EXPECT_EQ(KeyState[SC_ENTER], 0) << "frame " << n;
        EXPECT_EQ(Bombs, f.bombs) << "frame " << n;
        EXPECT_EQ(BombBlast, f.blast) << "frame " << n;
        EXPECT_EQ(FlashColor, f.flash) << "frame " << n;
    }
}

TEST_F(Ship, JoystickSecondButtonHeldFiresOneBomb) {
    JoystickOn = 1;
    JoyX = 50;
    JoyY = 50;
    JoyButtons = 0x10;   // second button down, first up
    Bombs = 3;
    for (int f = 0; f < 4; f++) moveship();
    EXPECT_EQ(Bombs, 2);
    // A button's bit is 0 while it is down, so 0x30 means both are up. One frame like that is
    // enough for the next press to fire again.
    JoyButtons = 0x30;
    moveship();
    JoyButtons = 0x10;
    moveship();
    EXPECT_EQ(Bombs, 1);
}

TEST_F(Ship, JoystickSteers) {
    JoystickOn = 1;
    JoyButtons = 0x30;
    // 80 steers right and 10 climbs, with the same steps as the keys: speed 2 and 4 rows up.
    // Below, 20 turns the ship left and 90 brings it back down to row 64.
    JoyX = 80;
    JoyY = 10;
    moveship();
    EXPECT_EQ(ShipSpeed, 2);
    EXPECT_EQ(ShipY, 60);
    JoyX = 20;
    JoyY = 90;
    moveship();
    EXPECT_EQ(ShipFacing, 1);
    EXPECT_EQ(ShipY, 64);
}

TEST_F(Ship, HitshipTestsTheBoxIn16BitSigned) {
    struct Case {
        // The far edges x + w and y + h count as part of the object: 420 + 7 = 427 touches the
        // box, while 419 + 7 = 426 does not. For the last case 440 + 32500 = 32940, which is
        // -32596 in 16 bits.
        int16_t x, y, w, h;
        int16_t hit;
    } cases[] = {
        // ShipX 423, ShipY 64: the hit box is columns 427..450 and rows 66..70.
        {419, 66, 7, 1, 0},   {420, 66, 7, 1, 1},   {450, 66, 1, 1, 1},  {451, 66, 1, 1, 0},
        {430, 60, 5, 5, 0},   {430, 61, 5, 5, 1},   {430, 70, 1, 1, 1},  {430, 71, 1, 1, 0},
        {300, 0, 400, 200, 1},
        {440, 66, 32500, 1, 0},   // the right edge wraps to a negative column: no hit
    };
    for (const Case& c : cases) {
        // A hit leaves ShipDying at 6, and hitship reports a miss while that runs, so it is
        // cleared before each case.
        ShipDying = 0;
        ShipGone = 0;
        ShipSpeed = 8;
        int16_t hit = hitship(c.x, c.y, c.w, c.h);
        EXPECT_EQ(hit, c.hit) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        EXPECT_EQ(ShipDying, c.hit ? 6 : 0);
        EXPECT_EQ(ShipSpeed, c.hit ? 0 : 8);
    }
}

TEST_F(Ship, HitshipWhileDyingOrGoneIsAMiss) {
    ASSERT_EQ(hitship(430, 66, 4, 4), 1);
    moveship();
    EXPECT_EQ(hitship(430, 66, 4, 4), 0);
    EXPECT_EQ(ShipDying, 5);   // not restarted
    // Gone with a countdown still running is the explosion, the second part of the death; a hit
    // must not restart that either.
    ShipDying = 10;
    ShipGone = 1;
    EXPECT_EQ(hitship(430, 66, 4, 4), 0);
    EXPECT_EQ(ShipDying, 10);
    ShipDying = 0;   // gone, countdown over
    EXPECT_EQ(hitship(430, 66, 4, 4), 0);
}

TEST_F(Ship, DeathFlickersSixFramesThenExplodesForEighteen) {
    HumanTable[0].flag = 1;
    HumanTable[0].phase = HumanCarried;
    HumanTable[1].flag = 1;
    HumanTable[1].phase = HumanWalking;
    Bombs = 2;
    ASSERT_EQ(hitship(430, 66, 4, 4), 1);
    // Worked out once, because the ship stands still from the hit on: its speed is 0 and the
    // steering keys are ignored.
    int16_t column = (int16_t)(ShipX - CameraX);

    int frames = 0;
    // The countdown reaches its end twice, first for the flicker and then for the explosion, so
    // both conditions are needed to find the real end.
    while (!(ShipDying == 0 && ShipGone)) {
        ASSERT_LT(frames, 100);
        clearbuffer(0);
        KeyState[SC_ENTER] = 1;   // no bomb while dying
        KeyState[SC_SPACE] = 1;
        KeyState[SC_UP] = 1;
        moveship();
        frames++;
        // One colour of 9..15 for every opaque pixel of the ship while it flickers,
        // nothing once it is gone.
        uint8_t colour = Pixel(column, 70);
        // Row 70 is the sprite's bottom row, 64 + 6, where all 32 pixels are opaque, so its first
        // pixel gives the colour of this frame.
        if (frames <= 6) {
            EXPECT_GE(colour, 9);
            EXPECT_LE(colour, 15);
        }
        for (int r = 0; r < 7; r++)
            for (int c = 0; c < 32; c++) {
                uint8_t want = (frames <= 6 && RightPixel(r, c)) ? colour : 0;
                ASSERT_EQ(Pixel((int16_t)(column + c), (int16_t)(64 + r)), want) << "frame " << frames;
            }
        if (frames == 6) {
            EXPECT_EQ(ShipGone, 1);
            EXPECT_EQ(ShipDying, 18);
            EXPECT_EQ(HumanTable[0].flag, 0);   // the carried human went down with the ship
            EXPECT_EQ(HumanTable[1].flag, 1);
        }
    }
    // Six frames of flicker and eighteen of explosion.
    EXPECT_EQ(frames, 24);
    EXPECT_EQ(Bombs, 2);
    EXPECT_EQ(ShipY, 64);
}

TEST_F(Ship, CameraStepsTowardItsColumn) {
    struct Case {
        int16_t camera;
        uint16_t facing;
        int16_t speed, dying;
        int16_t expected;
    } cases[] = {
        {353, 0, 0, 0, 362},    // column 70: 7 + 2
        {362, 0, 0, 0, 370},    // column 61: 6 + 2, overshooting to 53
        {369, 0, 0, 0, 369},    // column 54: at rest
        {353, 0, 10, 0, 367},   // half the speed on top
        {300, 0, -3, 0, 313},   // -3 / 2 truncates to -1
        {353, 1, 0, 0, 331},    // facing left: 7 - 29
        {353, 1, -10, 0, 326},
        {353, 1, -7, 0, 328},
        {191, 1, 0, 0, 191},    // column 232: at rest
        {430, 1, 0, 0, 401},    // column -7: a tenth truncates to 0
        {353, 0, 10, 3, 353},   // frozen while dying
    };
    // ShipX stays at 423, so the camera alone sets the column, 423 - CameraX. The step is a tenth
    // of the column, plus 2 facing right or minus 29 facing left, plus half the speed. From 353
    // facing left at -7 that is 7 - 29 - 3 = -25, giving 328. At columns 54 and 232 the camera
    // rests.
    for (const Case& c : cases) {
        CameraX = c.camera;
        ShipFacing = c.facing;
        ShipSpeed = c.speed;
        ShipDying = c.dying;
        movecamera();
        EXPECT_EQ(CameraX, c.expected) << "from " << c.camera << " facing " << c.facing;
    }
}

}  // namespace
