// Waves: the wave table, spawning of landers, bombers and pods, the start of a
// life, humans spread and refilled, the terrain profile and hunter pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "game/control/game.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"

namespace {

// Leaves the game just before its first wave: the next initwave makes Wave 1. initlife also puts
// the ship at x = 423, which the distance checks build on.
class Waves : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        initonce();
        initgame();
        initlife();
    }

    // Returns pointers into AlienTable in table order, not copies, so the records change when the
    // game code runs again.
    static std::vector<const ObjectRecord*> Aliens(uint8_t kind) {
        std::vector<const ObjectRecord*> out;
        for (int i = 0; i < AlienMax; i++)
            if (AlienTable[i].flag && AlienTable[i].type == kind) out.push_back(&AlienTable[i]);
        return out;
    }

    // A plain difference that ignores the wrap of the world: with the ship at 423, an alien at 900
    // is 477 away.
    static int Distance(int16_t x) { return x > ShipX ? x - ShipX : ShipX - x; }

    // Sets the flags and positions but not HumanCount, which a test has to set itself where it
    // matters. The x of 555 marks a human that was not moved, and the falling phase lets a test
    // see the change to walking.
    static void SetHumans(std::initializer_list<int> alive) {
        for (int i = 0; i < HumanMax; i++) {
            HumanTable[i].flag = 0;
            HumanTable[i].x = 555;
        }
        for (int i : alive) {
            HumanTable[i].flag = 1;
            HumanTable[i].phase = HumanFalling;
        }
    }
};

TEST_F(Waves, WavesFrom17OnUseRow16) {
    for (uint16_t before : {16, 17, 40}) {
        Wave = before;
        // initwave adds 1 to Wave before it picks the row, so the three passes play waves 17, 18
        // and 41, and each one gets the last row used here, index 15.
        initwave();
        EXPECT_EQ(Wave, before + 1);
        EXPECT_EQ(WaveRow, WaveTable[15]);
        EXPECT_EQ(Aliens(lander).size(), 50u);
        EXPECT_EQ(Aliens(bomber).size(), 45u);
        EXPECT_EQ(Aliens(pod).size(), 16u);
        EXPECT_EQ(WaveRow[3], 100);
        EXPECT_EQ(WaveRow[4], 9);
    }
}

TEST_F(Waves, WaveOneBringsThreeGroupsOfFiveLandersAbout300FramesApart) {
    initwave();
    ASSERT_EQ(Wave, 1);
    EXPECT_EQ(WaveActive, 1);
    EXPECT_EQ(AlienCount, 1);
    EXPECT_EQ(Aliens(bomber).size(), 0u);
    EXPECT_EQ(Aliens(pod).size(), 0u);
    std::vector<const ObjectRecord*> landers = Aliens(lander);
    ASSERT_EQ(landers.size(), 15u);
    std::vector<int16_t> delays;
    for (const ObjectRecord* a : landers) {
        delays.push_back(a->delay);
        EXPECT_GE(Distance(a->x), 50);   // placed again by the reset of the life
        EXPECT_GE(a->y, 20);
        EXPECT_LT(a->y, 40);
        EXPECT_TRUE(a->dx == 3 || a->dx == -3);
        EXPECT_EQ(a->phase, 1);
    }
    // Sorting brings each group together, since the ranges do not overlap: 36 to 71, 336 to 371
    // and 636 to 671.
    std::sort(delays.begin(), delays.end());
    for (int g = 0; g < 3; g++)
        for (int k = 0; k < 5; k++) {
            EXPECT_GE(delays[g * 5 + k], 36 + 300 * g) << "group " << g;
            EXPECT_LE(delays[g * 5 + k], 71 + 300 * g) << "group " << g;
        }
}

TEST_F(Waves, InitaliensSpawnsTheRowsKindsAsSpecified) {
    // Stale aliens from the last wave are dropped first.
    AlienTable[7].flag = 1;
    AlienTable[7].type = hunter;
    // A search begins behind the cursor, so from 0 the 20 + 9 + 3 = 32 aliens of this row fit in
    // without wrapping round the end of the table.
    AlienCursor = 0;   // so that table order is spawn order
    Wave = 4;   // 20 landers, 9 bombers in three groups, 3 pods, group delay 180
    initaliens();
    EXPECT_EQ(WaveRow, WaveTable[3]);
    EXPECT_EQ(AlienCount, 1);
    EXPECT_EQ(Aliens(hunter).size(), 0u);

    std::vector<const ObjectRecord*> landers = Aliens(lander);
    ASSERT_EQ(landers.size(), 20u);
    for (size_t i = 0; i < landers.size(); i++) {
        const ObjectRecord* a = landers[i];
        EXPECT_GE(Distance(a->x), 100);
        // Five landers share a group and each group comes 180 frames after the one before. Lander
        // 7 is in the second group, so its delay lies from 36 + 180 = 216 to 251.
        int16_t base = (int16_t)(36 + (i / 5) * 180);
        EXPECT_GE(a->delay, base) << "lander " << i;
        EXPECT_LT(a->delay, base + 36) << "lander " << i;
        EXPECT_LT(a->timer, 20);
    }

    std::vector<const ObjectRecord*> bombers = Aliens(bomber);
    ASSERT_EQ(bombers.size(), 9u);
    for (size_t i = 0; i < bombers.size(); i++) {
        const ObjectRecord* a = bombers[i];
        EXPECT_EQ(a->delay, 36);
        EXPECT_GE(a->y, 40);
        EXPECT_LT(a->y, 60);
        EXPECT_TRUE(a->dy == 1 || a->dy == 2);
        EXPECT_TRUE(a->dx == 2 || a->dx == 3 || a->dx == -2 || a->dx == -3);
        // The first of each three bombers is placed far from the ship; the other two take its
        // speed and stand 40 to 79 to the right of the one before. The mask handles the wrap of
        // the world: from 1000 to 26 is -974, and -974 & 1023 = 50.
        if (i % 3 == 0) {
            EXPECT_GE(Distance(a->x), 300) << "leader " << i;
        } else {
            EXPECT_EQ(a->dx, bombers[i - 1]->dx) << "bomber " << i;
            int gap = (a->x - bombers[i - 1]->x) & 1023;
            EXPECT_GE(gap, 40) << "bomber " << i;
            EXPECT_LT(gap, 80) << "bomber " << i;
        }
    }

    std::vector<const ObjectRecord*> pods = Aliens(pod);
    ASSERT_EQ(pods.size(), 3u);
    for (const ObjectRecord* a : pods) {
        EXPECT_GE(Distance(a->x), 100);
        EXPECT_GE(a->delay, 36);
        EXPECT_LT(a->delay, 72);
        EXPECT_EQ(a->timer, 1);
        EXPECT_GE(a->y, 40);
        EXPECT_LT(a->y, 60);
    }
}

// The cursor remembers the slot found last, and a search starts with the slot after it. From 148
// it finds 149, and then, with 149 taken, goes on to 0. A failed search returns -1 and leaves the
// cursor where it was.
TEST_F(Waves, FindalienSearchesCircularlyFromTheLastSlot) {
    for (int i = 0; i < AlienMax; i++) AlienTable[i].flag = 0;
    AlienCursor = 148;
    EXPECT_EQ(findalien(), 149);
    AlienTable[149].flag = 1;
    EXPECT_EQ(findalien(), 0);
    AlienTable[0].flag = 1;
    AlienTable[1].flag = 1;
    AlienCursor = 149;
    EXPECT_EQ(findalien(), 2);
    for (int i = 0; i < AlienMax; i++) AlienTable[i].flag = 1;
    EXPECT_EQ(findalien(), -1);
    EXPECT_EQ(AlienCursor, 2);   // once round the table
    sendhunter();                // a full table takes no hunter
    EXPECT_EQ(Aliens(hunter).size(), 0u);
}

TEST_F(Waves, ResetaliensPlacesEachKindAnew) {
    for (int i = 0; i < AlienMax; i++) AlienTable[i].flag = 0;
    struct Case {
        uint8_t kind;
        int16_t x, delay;
    } cases[] = {
        {lander, 900, 0}, {rogue, 900, 36}, {pod, 900, 37}, {podling, 900, 500},
        {bomber, 100, 0}, {bomber, 167, 0}, {hunter, 600, 0}, {9, 423, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        ObjectRecord& a = AlienTable[n++];
        // The y of -5 lies outside the ranges checked below, so an alien that was not placed anew
        // is noticed. Phase 4 and lockid 3 show which kinds are set back: the lander is, while the
        // rogue and the pod keep their phase.
        a = ObjectRecord{};
        a.flag = 1;
        a.type = c.kind;
        a.x = c.x;
        a.y = -5;
        a.delay = c.delay;
        a.phase = 4;
        a.lockid = 3;
    }
    HunterTimer = 50;
    HunterInterval = 80;
    resetaliens();

    const ObjectRecord* a = AlienTable;
    EXPECT_EQ(a[0].phase, 1);
    EXPECT_EQ(a[0].lockid, 0);
    EXPECT_GE(a[0].y, 20);
    EXPECT_LT(a[0].y, 40);
    for (int i : {1, 2}) {
        EXPECT_GE(a[i].y, 0);
        EXPECT_LT(a[i].y, 119);
        EXPECT_EQ(a[i].phase, 4);
    }
    EXPECT_GE(a[3].y, 0);
    EXPECT_LT(a[3].y, 123);
    EXPECT_EQ(a[4].x, 356);   // bombers move on by 256
    // 167 + 256 = 423 is exactly where the ship is, so the bomber moves on once more, to 679.
    EXPECT_EQ(a[5].x, 679);   // 423 is too near the ship: once more
    EXPECT_EQ(a[6].flag, 0);  // hunters leave
    EXPECT_EQ(a[7].x, 423);   // an unknown kind stays put
    for (int i : {0, 1, 2, 3, 4, 5}) EXPECT_GE(Distance(a[i].x), 50) << "alien " << i;
    // Delays of 36 or less restart at 36..71; longer ones are kept.
    for (int i : {0, 1, 4, 5}) {
        EXPECT_GE(a[i].delay, 36) << "alien " << i;
        EXPECT_LT(a[i].delay, 72) << "alien " << i;
    }
    // The pod's 37 is just above the limit and is kept, while the rogue's 36 is drawn again.
    EXPECT_EQ(a[2].delay, 37);
    EXPECT_EQ(a[3].delay, 500);
    EXPECT_EQ(HunterTimer, 0);
    EXPECT_EQ(HunterInterval, 200);
}

TEST_F(Waves, InitlifePutsShipAndWorldInTheirStartState) {
    // Each value set here differs from the start state, so the checks below can tell that initlife
    // wrote it.
    CameraX = 10;
    ShipY = 3;
    ShipSpeed = -8;
    ShipFacing = 1;
    ShipDying = 2;
    ShipGone = 1;
    ShipClimb = 4;
    LaserTable[4].flag = 1;
    ShotTable[29].flag = 2;
    PopupTable[0].flag = 1;
    KeyState[SC_ENTER] = 1;
    initlife();
    EXPECT_EQ(CameraX, 353);
    EXPECT_EQ(ShipX, 423);
    EXPECT_EQ(ShipY, 64);
    EXPECT_EQ(ShipSpeed, 0);
    EXPECT_EQ(ShipClimb, 0);
    EXPECT_EQ(ShipFacing, 0);
    EXPECT_EQ(ShipSprite, &ShipRightSprite);
    EXPECT_EQ(ShipDying, 0);
    EXPECT_EQ(ShipGone, 0);
    EXPECT_EQ(LaserTable[4].flag, 0);
    EXPECT_EQ(ShotTable[29].flag, 0);
    EXPECT_EQ(PopupTable[0].flag, 0);
    // The key state is cleared too, so an Enter held at the end of one life does not count in the
    // next.
    EXPECT_EQ(KeyState[SC_ENTER], 0);
}

TEST_F(Waves, HumansAreRefilledOnWaves1And5And9And13) {
    for (uint16_t wave = 1; wave <= 13; wave++) {
        SetHumans({2, 5, 7});
        HumanCount = 3;
        // initwave raises Wave by 1, so this plays the wave of the loop. Waves 1, 5, 9 and 13
        // leave 1 when divided by 4 and bring back ten humans; the others keep three.
        Wave = (uint16_t)(wave - 1);
        initwave();
        bool refill = wave % 4 == 1;
        int alive = 0;
        for (int i = 0; i < HumanMax; i++) alive += HumanTable[i].flag != 0;
        EXPECT_EQ(alive, refill ? 10 : 3) << "wave " << wave;
        EXPECT_EQ(HumanCount, refill ? 10 : 3) << "wave " << wave;
        if (refill) {
            // refillhumans alone would put the fourth human at 307. The 10 + 102 * 3 = 316
            // expected here shows that initwave spreads the humans after the refill.
            for (int i = 0; i < HumanMax; i++) EXPECT_EQ(HumanTable[i].x, 10 + 102 * i) << "wave " << wave;
        } else {
            EXPECT_EQ(HumanTable[2].x, 10);
            // With three alive the step is 1024 / 3 = 341 in whole numbers, which gives 10, 351
            // and 692.
            EXPECT_EQ(HumanTable[5].x, 351);
            EXPECT_EQ(HumanTable[7].x, 692);
        }
    }
}

// The living stand 1024 / n apart, starting at 10, in the order of the table: seven of them get a
// step of 146. The dead keep their x, and with nobody alive there is no step to work out, so the
// table must stay as it is.
TEST_F(Waves, SpreadhumansSpacesTheLivingEvenly) {
    SetHumans({4});
    spreadhumans();
    EXPECT_EQ(HumanTable[4].x, 10);
    EXPECT_EQ(HumanTable[4].phase, HumanWalking);
    EXPECT_EQ(HumanTable[3].x, 555);

    SetHumans({0, 1, 2, 3, 4, 5, 6});
    spreadhumans();
    for (int i = 0; i < 7; i++) EXPECT_EQ(HumanTable[i].x, 10 + 146 * i);

    SetHumans({});   // nobody left: nothing to spread, nothing brought back
    spreadhumans();
    for (int i = 0; i < HumanMax; i++) {
        EXPECT_EQ(HumanTable[i].flag, 0);
        EXPECT_EQ(HumanTable[i].x, 555);
    }
}

TEST_F(Waves, RefillhumansBringsBackAllTen) {
    SetHumans({3});
    HumanCount = 1;
    refillhumans();
    EXPECT_EQ(HumanCount, 10);
    // These are 1024 * i / 10 cut to whole numbers: 307.2 gives 307 and 921.6 gives 921.
    // Multiplying first keeps the error below 1, where a fixed step of 102 would end at 918.
    const int16_t xs[10] = {0, 102, 204, 307, 409, 512, 614, 716, 819, 921};
    for (int i = 0; i < HumanMax; i++) {
        EXPECT_EQ(HumanTable[i].flag, 1);
        EXPECT_EQ(HumanTable[i].phase, HumanWalking);
        EXPECT_EQ(HumanTable[i].x, xs[i]);
        EXPECT_EQ(HumanTable[i].timer, 0);
    }
}

TEST_F(Waves, MaketerrainStaysIn88To123AndJoinsSeamlessly) {
    for (uint32_t seed = 1; seed <= 300; seed++) {
        dos_srand(seed);
        // Repeats the first random draw of maketerrain to learn its start height, 89 to 118. The
        // seed has to be set again afterwards, or maketerrain would draw from a later place in the
        // sequence.
        int16_t start = (int16_t)(118 - randbelow(30));
        dos_srand(seed);
        maketerrain();
        int16_t previous = start;
        for (int k = 0; k < 256; k++) {
            ASSERT_GE(TerrainTable[k], 88) << "seed " << seed << " entry " << k;
            ASSERT_LE(TerrainTable[k], 123) << "seed " << seed << " entry " << k;
            ASSERT_LE(std::abs(TerrainTable[k] - previous), 1) << "seed " << seed << " entry " << k;
            previous = TerrainTable[k];
        }
        // The first entry is within 1 of the start height as well, so the step from entry 255 back
        // to entry 0 is at most 2.
        ASSERT_LE(std::abs(TerrainTable[255] - start), 1) << "seed " << seed;
    }
}

TEST_F(Waves, MaketerrainMeetsBothLimits) {
    // Over many profiles both the floor and the ceiling rows are reached.
    bool floor = false, ceiling = false;
    // The two flags gather over all the profiles, so no single one has to reach both limits.
    for (uint32_t seed = 1; seed <= 300; seed++) {
        dos_srand(seed);
        maketerrain();
        for (int k = 0; k < 256; k++) {
            floor |= TerrainTable[k] == 88;
            ceiling |= TerrainTable[k] == 123;
        }
    }
    EXPECT_TRUE(floor);
    EXPECT_TRUE(ceiling);
}

TEST_F(Waves, HuntersComeAfter201Then161Then121Then81ThenEvery41Frames) {
    for (int i = 0; i < AlienMax; i++) AlienTable[i].flag = 0;
    AlienTable[0].flag = 1;
    AlienTable[0].type = lander;
    // A delay of 0 means that this lander has fully appeared; a lander that still waits would hold
    // the hunters back.
    AlienTable[0].delay = 0;
    HunterTimer = 0;
    HunterInterval = 200;
    std::vector<int> gaps;
    size_t hunters = 0;
    int last = 0;
    for (int frame = 1; frame <= 800 && gaps.size() < 7; frame++) {
        checkpressure();
        if (Aliens(hunter).size() != hunters) {
            hunters = Aliens(hunter).size();
            gaps.push_back(frame - last);
            last = frame;
        }
    }
    // A hunter comes on the call after the interval has run out, so 200 gives a gap of 201. The
    // interval then falls by 40 each time until it stays at 40. The seven gaps add up to 687,
    // within the 800 frames allowed.
    EXPECT_EQ(gaps, (std::vector<int>{201, 161, 121, 81, 41, 41, 41}));
    for (const ObjectRecord* h : Aliens(hunter)) {
        EXPECT_GE(h->x, CameraX + 79);
        EXPECT_LT(h->x, CameraX + 79 + 159);
        EXPECT_GE(h->y, 0);
        EXPECT_LT(h->y, 128);
        EXPECT_EQ(h->delay, 36);
    }
}

TEST_F(Waves, NoPressureWhileAnAlienMaterialises) {
    for (int i = 0; i < AlienMax; i++) AlienTable[i].flag = 0;
    AlienTable[0].flag = 1;
    AlienTable[0].type = lander;
    AlienTable[0].delay = 5;
    // A materialising hunter does not hold the pressure back.
    AlienTable[1].flag = 1;
    AlienTable[1].type = hunter;
    AlienTable[1].delay = 36;
    // The timer starts partly run, so the 0 expected later shows that a waiting lander sets it
    // back and does not just stop it. checkpressure does not lower the lander's delay, which is
    // why 400 calls bring no hunter.
    HunterTimer = 150;
    HunterInterval = 200;
    for (int frame = 0; frame < 400; frame++) checkpressure();
    EXPECT_EQ(HunterTimer, 0);
    EXPECT_EQ(Aliens(hunter).size(), 1u);
    AlienTable[0].delay = 0;
    // Once the lander has appeared, the full interval has to pass again: 200 calls and one more
    // for the new hunter.
    for (int frame = 0; frame < 201; frame++) checkpressure();
    EXPECT_EQ(Aliens(hunter).size(), 2u);
}

}  // namespace
