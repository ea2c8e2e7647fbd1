// The frame loop: wave end after quiet frames, the tally's pace, losing a ship,
// and the pause with its keys.
#include <gtest/gtest.h>

#include "game/control/game.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/tick.h"

namespace {

class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        initonce();
        initgame();
        startgame();
        WaveActive = 1;
        Wave = 1;
        SetAlien(false);
        tick_wait();   // start measuring on a tick boundary
    }

    // The alien table holds one lander still materialising far away, or nothing.
    static void SetAlien(bool present) {
        for (int16_t i = 0; i < AlienMax; i++) AlienTable[i].flag = 0;
        if (!present) return;
        ObjectRecord* a = &AlienTable[0];
        a->flag = 1;
        a->type = lander;
        a->x = 900;
        a->y = 10;
        a->delay = 1000;
        a->blip = -1;
        a->lockid = -1;
    }

    // Runs one frame and returns how many clock ticks it took.
    uint32_t Frame(uint16_t* over = nullptr) {
        uint32_t before = machine_ticks_since_start();
        uint16_t result = gameframe();
        if (over) *over = result;
        return machine_ticks_since_start() - before;
    }

    static void Deliver() {
        for (int i = 0; i < 1000 && keyboard_busy(); i++) machine_spend_ns(1000000);
        machine_spend_ns(1000000);
    }
};

TEST_F(FrameLoop, WaveEndsAfterEightQuietFramesWithTheShipWhole) {
    for (int frame = 1; frame <= 7; frame++) {
        Frame();
        ASSERT_EQ(WaveActive, 1) << "frame " << frame;
    }
    // An alien seen again starts the count anew.
    SetAlien(true);
    Frame();
    SetAlien(false);
    for (int frame = 1; frame <= 7; frame++) {
        Frame();
        ASSERT_EQ(WaveActive, 1) << "frame " << frame;
    }
    Frame();
    EXPECT_EQ(WaveActive, 0);
}

TEST_F(FrameLoop, NoWaveEndWhileTheShipDiesOrIsGone) {
    ShipDying = 6;   // as hitship starts it: 6 frames of flicker, then 18 of explosion
    for (int frame = 1; frame <= 23; frame++) {
        Frame();
        ASSERT_EQ(WaveActive, 1) << "frame " << frame;
        ASSERT_EQ(Ships, 4) << "frame " << frame;
    }
    // The explosion ends: a ship is taken, and the new life sees the quiet frames counted meanwhile.
    Frame();
    EXPECT_EQ(Ships, 3);
    EXPECT_EQ(WaveActive, 0);
}

TEST_F(FrameLoop, TallyPaysEachHumanAndTakesTwoTicksPerStep) {
    struct Case {
        uint16_t wave, humans;
        int32_t bonus;
        uint32_t ticks;   // 2 per step for H + 1 steps, 30 to read the bonus, 1 for the frame
    } cases[] = {{3, 0, 0, 2 + 30 + 1}, {5, 10, 2000, 22 + 30 + 1}};
    for (const Case& c : cases) {
        Wave = c.wave;
        refillhumans();   // ten humans walking; the frame's count keeps the first c.humans
        for (int16_t i = c.humans; i < HumanMax; i++) HumanTable[i].flag = 0;
        WaveActive = 1;
        SetAlien(false);
        QuietFrames = 7;
        int32_t before = Score;
        EXPECT_EQ(Frame(), c.ticks) << "wave " << c.wave;
        EXPECT_EQ(WaveActive, 0);
        EXPECT_EQ(Score - before, c.bonus) << "wave " << c.wave;
        Frame();   // sets up the next wave
    }
}

TEST_F(FrameLoop, LosingTheLastShipEndsTheGameInThatFrame) {
    struct Case {
        uint16_t ships;
        bool over;
    } cases[] = {{1, true}, {3, false}};
    for (const Case& c : cases) {
        uint8_t* screen = pc_segment(kSegVga);
        screen[320 * 50 + 1] = 0;
        Ships = c.ships;
        GameOver = 0;
        ShipDying = 0;
        ShipGone = 1;
        FlashColor = 9;   // what the frame would show
        uint16_t over = 0;
        uint32_t ticks = Frame(&over);
        EXPECT_EQ(Ships, c.ships - 1);
        EXPECT_EQ(over != 0, c.over);
        EXPECT_EQ(GameOver, c.over ? 1 : 0);
        EXPECT_EQ(ticks, c.over ? 0u : 1u);
        EXPECT_EQ(screen[320 * 50 + 1], c.over ? 0 : 9);
        ShipGone = 0;
    }
}

TEST_F(FrameLoop, PressAndReleaseBetweenFramesStillPauses) {
    keyboard_key(SC_P, true);
    keyboard_key(SC_P, false);
    Deliver();
    ASSERT_EQ(KeyState[SC_P], 2);
    ASSERT_TRUE(bios_key_store(0x3920));   // Space resumes
    // One tick for the frame and one for the pause's single turn.
    EXPECT_EQ(Frame(), 2u);
    EXPECT_FALSE(bios_key_available());
    EXPECT_EQ(KeyState[SC_P], 0);
    EXPECT_EQ(GameOver, 0);
}

TEST_F(FrameLoop, F10WhilePausedEndsTheGameOnlyAfterResuming) {
    KeyState[SC_P] = 3;
    ASSERT_TRUE(bios_key_store(0x4400));   // F10
    ASSERT_TRUE(bios_key_store(0x1C0D));   // Enter
    uint16_t over = 0;
    EXPECT_EQ(Frame(&over), 3u);   // the pause went on for a second turn
    EXPECT_EQ(GameOver, 1);
    EXPECT_NE(over, 0);
    EXPECT_FALSE(bios_key_available());
}

TEST_F(FrameLoop, F10InPlayEndsTheGameAtTheEndOfTheFrame) {
    KeyState[SC_F10] = 3;
    uint16_t over = 0;
    EXPECT_EQ(Frame(&over), 1u);
    EXPECT_NE(over, 0);
    EXPECT_EQ(KeyState[SC_F10], 0);
}

}  // namespace
