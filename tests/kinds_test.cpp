// Rogues, pods, podlings, bombers and hunters: their movement, bounces and
// timers, and the swarm of podlings from a destroyed pod.
#include "game/world/kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/world_fixture.h"

namespace {

using Kinds = WorldTest;

// The sideways step follows the distance to the ship's centre column: 70 gives 10, 69 gives 9, 39
// and 30 give 8, while the vertical step stays 3. The scroll comes on top, so with ShipSpeed 2 a
// rogue at 339 ends at 339 - 2 + 10 = 347.
TEST_F(Kinds, ARogueHomesInStepsOf10SlowingTo9And8NearTheShip) {
    ShipSpeed = 2;
    struct Case {
        int16_t x, y;
        int16_t dx, dy;  // its move apart from the scroll
    } cases[] = {
        {339, 20, 10, 3},   // 100 from the ship's centre column 439
        {369, 20, 10, 3},   // 70
        {370, 20, 9, 3},    // 69
        {400, 80, 8, -3},   // 39, below the row 5 above the ship
        {409, 59, 8, -3},   // 30, on that row
        {469, 58, -8, 3},   // 30, right of the ship
        {539, 40, -10, 3},  // 100
    };
    for (const Case& c : cases) {
        ObjectRecord* a = Alien(0, rogue, c.x, c.y);
        a->count = 0;  // the next step is a homing step
        updatealiens();
        EXPECT_EQ(a->x, c.x - ShipSpeed + c.dx) << "x " << c.x;
        EXPECT_EQ(a->y, c.y + c.dy) << "x " << c.x;
        // dx and dy keep the size of the step without its sign, even after a move left or up; the
        // jitter frames take these sizes as their range.
        EXPECT_EQ(a->dx, std::abs(c.dx));
        EXPECT_EQ(a->dy, 3);
    }
}

TEST_F(Kinds, ARogueJittersByLessThanItsLastStepOnEveryOtherFrame) {
    // The tallies let the test require every offset from 0 to 9 and from 0 to 2 to occur. If the
    // draws are even, a given x offset is missed in 100 trials with a chance of 0.9^100, about
    // 0.003%.
    int seen_x[10] = {}, seen_y[3] = {};
    for (int trial = 0; trial < 100; trial++) {
        ObjectRecord* a = Alien(0, rogue, 339, 20);
        a->count = 1;
        a->dx = 10;
        a->dy = 3;
        updatealiens();
        int mx = a->x - 339, my = a->y - 20;
        ASSERT_GE(mx, 0);
        ASSERT_LT(mx, 10);
        ASSERT_GE(my, 0);
        ASSERT_LT(my, 3);
        seen_x[mx]++;
        seen_y[my]++;
    }
    EXPECT_GT(*std::min_element(seen_x, seen_x + 10), 0);
    EXPECT_GT(*std::min_element(seen_y, seen_y + 3), 0);

    ObjectRecord* a = Alien(0, rogue, 339, 1);  // climbing past the top stops at row 0
    a->count = 0;
    // With the ship at row 0, a rogue at row 1 is still below the row it aims for and climbs; a
    // full step would give 1 - 3 = -2.
    ShipY = 0;
    updatealiens();
    EXPECT_EQ(a->y, 0);
}

// The update that reaches a limit also reverses dy, and an overshoot is cut back to the limit: a
// podling at 122 moving by 2 stops at 123, a hunter at 2 moving by -4 stops at 0. The lowest row
// depends on the type: 119 for a pod, 123 for a podling, 122 for a hunter.
TEST_F(Kinds, DriftersBounceOffTheTopAndBottomInTheSameFrame) {
    struct Case {
        uint8_t type;
        int16_t y, dy;
        int16_t y_after, dy_after;
    } cases[] = {
        {pod, 0, -1, 0, 1},     {pod, 50, 1, 51, 1},        {pod, 118, 1, 119, -1},    {pod, 119, 1, 119, -1},
        {podling, 0, -3, 0, 3}, {podling, 122, 2, 123, -2}, {hunter, 121, 5, 122, -5}, {hunter, 2, -4, 0, 4},
    };
    for (const Case& c : cases) {
        ObjectRecord* a = Alien(0, c.type, 200, c.y);
        a->dx = -2;
        a->dy = c.dy;
        updatealiens();
        EXPECT_EQ(a->y, c.y_after) << (int)c.type << " from " << c.y;
        EXPECT_EQ(a->dy, c.dy_after) << (int)c.type << " from " << c.y;
        EXPECT_EQ(a->x, 198);
    }
}

TEST_F(Kinds, APodPicksANewDriftWhenItsTimerRunsOutAndNeverFires) {
    for (int trial = 0; trial < 20; trial++) {
        ObjectRecord* a = Alien(0, pod, 200, 50);
        a->timer = 0;
        // A fresh drift has a sideways size of 2, so a 7 left over would show that none was
        // picked.
        a->dx = 7;
        updatealiens();
        EXPECT_EQ(std::abs(a->dx), 2);
        EXPECT_EQ(std::abs(a->dy), 1);
        EXPECT_GE(a->timer, 30);
        EXPECT_LT(a->timer, 50);
    }
    EXPECT_EQ(Shots(), 0);
}

TEST_F(Kinds, ABomberBouncesBetweenTheTopAndTheGroundAndNeverCrossesIt) {
    // A valley: the ground falls from row 88 to 123 and rises again.
    for (int i = 0; i < 256; i++) TerrainTable[i] = (int16_t)(123 - std::abs(i % 70 - 35));
    ObjectRecord* a = Alien(0, bomber, 0, 30);
    a->dx = 3;
    a->dy = 2;
    // Longer than the 600 frames below, so the timer cannot run out and disturb the path.
    a->timer = 10000;
    int touches = 0, turns_up = 0;
    for (int f = 0; f < 600; f++) {
        int16_t before = a->dy;
        updatealiens();
        int16_t ground = heightunder(a->x);
        ASSERT_LE(a->y + 9, ground) << "frame " << f;
        ASSERT_GE(a->y, 0);
        ASSERT_EQ(a->dx, 3);
        touches += a->y + 9 == ground;
        turns_up += before > 0 && a->dy < 0;
    }
    // Without these two checks a bomber that never came down to the ground would pass the loop.
    EXPECT_GT(touches, 0);
    EXPECT_GT(turns_up, 0);
}

// A timer of 1 runs out in this update, and the mine starts from the position after the move:
// (302, 41), plus 4 each way. Shot positions are in sixteenths of a pixel, so x is 16 * 306 = 4896
// and y is 16 * 45 = 720.
TEST_F(Kinds, ABomberLaysAMineWhereItIs) {
    ObjectRecord* a = Alien(0, bomber, 300, 40);
    a->dx = 2;
    a->dy = 1;
    a->timer = 1;
    updatealiens();
    ASSERT_EQ(Shots(), 1);
    EXPECT_EQ(ShotTable[0].type, mine);
    EXPECT_EQ(ShotTable[0].x, 16 * (302 + 4));
    EXPECT_EQ(ShotTable[0].y, 16 * (41 + 4));
    EXPECT_EQ(ShotTable[0].dx, 0);
    EXPECT_EQ(ShotTable[0].dy, 0);
    EXPECT_GE(a->timer, 10);
    EXPECT_LT(a->timer, 60);
}

// A hunter draws a sideways speed of 5 to 10 towards the ship and adds ShipSpeed / 2, which rounds
// towards zero. Right of the ship at speed -3 that gives -10 - 1 = -11 to -5 - 1 = -6.
TEST_F(Kinds, ChasersAimAtTheShipAndHuntersAddHalfTheShipsSpeed) {
    struct Case {
        uint8_t type;
        int16_t speed, x, y;
        int16_t dx_lo, dx_hi, dy_lo, dy_hi, timer_lo, timer_hi;
    } cases[] = {
        {hunter, 10, 300, 20, 10, 15, 3, 5, 25, 44},   // 5..10 and 5 more
        {hunter, -3, 300, 100, 4, 9, -5, -3, 25, 44},  // -3 / 2 is -1
        {hunter, -3, 600, 20, -11, -6, 3, 5, 25, 44}, {hunter, 0, 600, 100, -10, -5, -5, -3, 25, 44},
        {podling, 10, 300, 20, 3, 5, 1, 3, 3, 5},  // podlings ignore the ship's speed
        {podling, 0, 600, 100, -5, -3, -3, -1, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (int)c.type << " speed " << c.speed << " at " << c.x << "," << c.y);
        ShipSpeed = c.speed;
        int16_t lo = 1000, hi = -1000;
        // One update gives sixty draws. The exact checks on lo and hi need both ends of the dx
        // range to turn up; with six even values a given end is missed with a chance of (5/6)^60,
        // about 0.002%.
        for (int16_t slot = 0; slot < 60; slot++) {
            ObjectRecord* a = Alien(slot, c.type, c.x, c.y);
            a->timer = 0;
        }
        updatealiens();
        for (int16_t slot = 0; slot < 60; slot++) {
            const ObjectRecord* a = &AlienTable[slot];
            ASSERT_GE(a->dy, c.dy_lo);
            ASSERT_LE(a->dy, c.dy_hi);
            ASSERT_GE(a->timer, c.timer_lo);
            ASSERT_LE(a->timer, c.timer_hi);
            lo = std::min(lo, a->dx);
            hi = std::max(hi, a->dx);
        }
        EXPECT_EQ(lo, c.dx_lo);
        EXPECT_EQ(hi, c.dx_hi);
    }
}

TEST_F(Kinds, ChasersFireOnTheirShotCountdown) {
    struct Case {
        uint8_t type;
        int16_t ax, ay;  // where the shot starts
    } cases[] = {{hunter, 9, 3}, {podling, 3, 2}};
    for (const Case& c : cases) {
        std::memset(ShotTable, 0, sizeof(ObjectRecord) * ShotMax);
        ObjectRecord* a = Alien(0, c.type, 300, 30);  // as sent: everything 0
        // A timer of 0 also brings a new velocity in this frame, but the shot's expected start, 16
        // * (300 + 9) = 4944 for the hunter, includes none of it.
        a->timer = 0;
        a->count = 0;
        updatealiens();
        ASSERT_EQ(Shots(), 1) << (int)c.type;
        EXPECT_EQ(ShotTable[0].x, 16 * (300 + c.ax));
        EXPECT_EQ(ShotTable[0].y, 16 * (30 + c.ay));
        EXPECT_GE(a->count, 20);
        EXPECT_LT(a->count, 50);
        updatealiens();
        EXPECT_EQ(Shots(), 1);
    }
}

TEST_F(Kinds, PodburstMakesTheWavesPodlingsAsFarAsSlotsAllow) {
    struct Case {
        int16_t wave_row, free_slots, made;
    } cases[] = {{4, 150, 5}, {4, 2, 2}, {15, 0, 0}, {0, 150, 3}};
    for (const Case& c : cases) {
        WaveRow = WaveTable[c.wave_row];
        // Every slot is rewritten as a bomber, with only the last free_slots of them free, so a
        // podling found afterwards was made by this burst and not by an earlier case.
        for (int16_t i = 0; i < AlienMax; i++) Alien(i, bomber, 0, 40)->flag = i < AlienMax - c.free_slots;
        podburst(500, 60);
        int made = 0;
        for (int16_t i = 0; i < AlienMax; i++) {
            const ObjectRecord* a = &AlienTable[i];
            if (a->type != podling) continue;
            made++;
            EXPECT_EQ(a->flag, 1);
            EXPECT_EQ(a->delay, 1);
            EXPECT_EQ(a->timer, 1);
            EXPECT_EQ(a->phase, 1);
            EXPECT_GE(a->x, 495);
            EXPECT_LT(a->x, 505);
            EXPECT_GE(a->y, 55);
            EXPECT_LT(a->y, 65);
            EXPECT_EQ(std::abs(a->dx), 3);
            EXPECT_GE(a->count, 0);
            EXPECT_LT(a->count, 10);
        }
        EXPECT_EQ(made, c.made) << "row " << c.wave_row << " with " << c.free_slots << " free";
    }
}

// A new podling's delay of 1 carries it through the blast of the frame that creates it. With the
// pod in slot 0 the pass still reaches the podlings and uses the delay up; with the pod in the
// last slot it has already gone by, and the delay stays 1.
TEST_F(Kinds, PodlingsSurviveTheSmartBombThatDestroyedTheirPod) {
    struct Case {
        int16_t pod_slot;
        int16_t delay;                        // the podlings' delay after the frame
    } cases[] = {{0, 0}, {AlienMax - 1, 1}};  // updated after the pod in that frame, or not yet
    for (const Case& c : cases) {
        std::memset(AlienTable, 0, sizeof(ObjectRecord) * AlienMax);
        AlienCursor = (uint16_t)c.pod_slot;
        BombBlast = 1;
        ObjectRecord* p = Alien(c.pod_slot, pod, 500, 60);
        updatealiens();
        EXPECT_EQ(p->flag, 0);
        int podlings = 0;
        for (int16_t i = 0; i < AlienMax; i++) {
            const ObjectRecord* a = &AlienTable[i];
            if (a->flag && a->type == podling) {
                podlings++;
                EXPECT_EQ(a->delay, c.delay) << "slot " << i;
            }
        }
        EXPECT_EQ(podlings, WaveRow[4]) << "pod in slot " << c.pod_slot;
        EXPECT_EQ(AlienCount, 1 + (c.pod_slot == 0 ? podlings : 0));  // counted when the slot is reached
    }
}

}  // namespace
