// Humans: walking, waiting for a lander, hanging, falling and landing or
// dying, caught, carried and set down, shot, and the repairs of bad links.
#include <gtest/gtest.h>

#include <string>

#include "tests/world_fixture.h"

namespace {

class Humans : public WorldTest {
protected:
    // Only slots with their flag set count, so a cleared table gives 0. In the cases below a popup
    // of type 1 goes with a gain of 500 points and one of type 2 with a gain of 1000.
    static int Popups(int16_t type) {
        int n = 0;
        for (int16_t i = 0; i < PopupMax; i++) n += PopupTable[i].flag && PopupTable[i].type == type;
        return n;
    }
};

// Rows grow downward, so a falling human is still in the air while its y is below this value.
constexpr int16_t Standing = WorldTest::Ground - 4;  // the row a human stands on

// The two starting rows are chosen so that the last step before the ground ends on the same row,
// 104, but one frame apart. That pins the limit exactly: a fall that ends in frame 35 is survived,
// one that ends in frame 36 is not.
TEST_F(Humans, AFallEndingWithin35FramesLandsAndOneOf36FramesKills) {
    struct Case {
        int16_t y;
        int frames;  // until it reaches the ground
        bool survives;
    } cases[] = {{64, 35, true}, {62, 36, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        Score = 0;
        // The cases run in one world, so score and popups are cleared here, and the log is
        // compared only from its present length on.
        std::memset(PopupTable, 0, sizeof(ObjectRecord) * PopupMax);
        size_t logged = Trace().size();
        ObjectRecord* h = Human(0, 100, c.y, HumanAbducted);
        h->lockid = 20;  // its lander's slot is free: released
        // Runs one update fewer than the whole fall. The human must still be in the air after each
        // of them, so the single update after the loop is the one that decides.
        for (int f = 1; f < c.frames; f++) {
            updatehumans();
            ASSERT_EQ(h->phase, HumanFalling) << "frame " << f;
            ASSERT_LT(h->y, Standing) << "frame " << f;
        }
        // The release frame moves it 2 rows and the fall 1 more, so frame 1 gives 3. Frames 2 to
        // 30 add 29, which makes 32, and frames 31 to 34 add 2 each: 64 + 40 = 104. One more frame
        // gives 62 + 42 = 104.
        EXPECT_EQ(h->y, c.y + (c.frames == 35 ? 40 : 42));  // 2 at release, 1 a frame, 2 from the 31st
        updatehumans();
        std::string log = Trace().substr(logged);
        // The release was logged in frame 1, so its line must stand at the very start of this
        // case's text. Passing 0 to rfind makes it a prefix test.
        EXPECT_EQ(log.rfind("\rhuman: lp->flag == 0, lp->type == 0\n", 0), 0u);
        if (c.survives) {
            EXPECT_EQ(h->flag, 1);
            EXPECT_EQ(h->phase, HumanWalking);
            EXPECT_EQ(h->y, Standing);
            EXPECT_EQ(Score, 500);
            EXPECT_EQ(Popups(1), 1);
            EXPECT_NE(log.find("\rhumanland: 0\n"), std::string::npos);
            EXPECT_EQ(HumanCount, 1);
        } else {
            EXPECT_EQ(h->flag, 0);
            EXPECT_EQ(Score, 0);
            EXPECT_EQ(Popups(1), 0);
            EXPECT_NE(log.find("\rA human fell to his death!\n"), std::string::npos);
            EXPECT_EQ(HumanCount, 1);  // counted before it died
            updatehumans();
            EXPECT_EQ(HumanCount, 0);
        }
    }
}

// In the hilly case the human starts at row 94 and one row of falling would put it on its standing
// row, 95, yet it ends up carried, so the catch is tried first. In the flat case the ship is low
// enough to set it down at once: 500 for the catch and 1000 for the set-down make 1500, with one
// popup of each type.
TEST_F(Humans, TheCatchComesBeforeTheLandingAndASetDownCanFollowInTheSameFrame) {
    struct Case {
        int16_t ship_y;
        bool hilly;  // the ground under the human far above the ground under the ship
        int16_t status;
        int32_t score;
        const char* log;
    } cases[] = {
        {90, true, HumanCarried, 500, "\rhumansnag: 0\n"},
        {95, false, HumanWalking, 1500, "\rhumansnag: 0\n\rhumandrop: 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ship_y);
        Score = 0;
        std::memset(PopupTable, 0, sizeof(ObjectRecord) * PopupMax);
        for (int16_t& t : TerrainTable) t = Ground;
        if (c.hilly) {
            // The terrain has one entry for every 4 columns, so a column is divided by 4 to find
            // its height.
            TerrainTable[423 / 4] = 123;
            TerrainTable[440 / 4] = 99;  // standing row 95
        }
        ShipY = c.ship_y;
        size_t logged = Trace().size();
        ObjectRecord* h = Human(0, 440, (int16_t)(c.ship_y + (c.hilly ? 4 : 0)), HumanFalling);
        h->count = 20;
        updatehumans();
        EXPECT_EQ(h->phase, c.status);
        EXPECT_EQ(Score, c.score);
        EXPECT_EQ(Trace().substr(logged), c.log);
        EXPECT_EQ(Popups(1), 1);
        EXPECT_EQ(Popups(2), c.status == HumanWalking ? 1 : 0);
    }
}

// Each slot shifts the human by 2 columns, away from 424 when facing is 1 and back from 450 when
// it is 0: slot 9 gives 424 + 18 = 442 and 450 - 18 = 432. The row is ShipY + 7 for all of them.
// Gaps between the slots show that the slot number counts, not the order among those carried.
TEST_F(Humans, CarriedHumansHangByTheirSlotAndAreSetDownTogether) {
    ShipSpeed = 2;
    ShipY = 40;
    const int16_t slots[] = {0, 3, 9};
    struct Case {
        uint16_t facing;
        int16_t x[3];
    } cases[] = {{1, {424, 430, 442}}, {0, {450, 444, 432}}};
    for (const Case& c : cases) {
        ShipFacing = c.facing;
        for (int16_t k : slots) Human(k, 0, 0, HumanCarried);
        updatehumans();
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(HumanTable[slots[i]].x, c.x[i]) << "facing " << c.facing << " slot " << slots[i];
            EXPECT_EQ(HumanTable[slots[i]].y, 47);
            EXPECT_EQ(HumanTable[slots[i]].phase, HumanCarried);
        }
    }
    // The three are still carried from the last pass of the loop. Each is paid for separately, 3
    // times 1000, with its own popup.
    Score = 0;
    ShipY = 95;  // the feet reach the ground
    updatehumans();
    for (int16_t k : slots) {
        EXPECT_EQ(HumanTable[k].phase, HumanWalking);
        EXPECT_EQ(HumanTable[k].y, Standing);
    }
    EXPECT_EQ(Score, 3000);
    EXPECT_EQ(Popups(2), 3);
}

// A step of dx is taken on an even timer only, while ShipSpeed is subtracted in every frame. Timer
// 6 with speed 3 gives 98 + 2 - 3 = 97, and timer 7 with speed -2 gives 98 + 2 = 100 without a
// step. The row is then taken from the ground at the new column, less 4: 106 left of column 100
// and 96 from there on.
TEST_F(Humans, WalkersStepEveryOtherFrameAndFollowTheGround) {
    TerrainTable[24] = 110;  // x 96 .. 99
    TerrainTable[25] = 100;  // x 100 .. 103
    struct Case {
        int16_t timer, speed;
        int16_t x, y;
    } cases[] = {{6, 0, 100, 96}, {5, 0, 98, 106}, {6, 3, 97, 106}, {7, -2, 100, 96}};
    for (const Case& c : cases) {
        ShipSpeed = c.speed;
        ObjectRecord* h = Human(0, 98, 50, HumanWalking);
        h->timer = c.timer;
        h->dx = 2;
        updatehumans();
        EXPECT_EQ(h->x, c.x) << "timer " << c.timer << " speed " << c.speed;
        EXPECT_EQ(h->y, c.y) << "timer " << c.timer << " speed " << c.speed;
    }
    // The new walk is drawn at random, so only its range is checked, and both directions have to
    // turn up within the 20 draws.
    int left = 0;
    for (int trial = 0; trial < 20; trial++) {
        ObjectRecord* h = Human(0, 98, 50, HumanWalking);
        h->timer = 0;  // picks a new walk
        updatehumans();
        EXPECT_GE(h->timer, 10);
        EXPECT_LT(h->timer, 60);
        ASSERT_EQ(std::abs(h->dx), 2);
        left += h->dx < 0;
    }
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 20);
}

TEST_F(Humans, ATargetedHumanGivesUpWaitingAfter80Frames) {
    ObjectRecord* h = Human(0, 300, Standing, HumanTargeted);
    for (int f = 1; f < 80; f++) updatehumans();
    EXPECT_EQ(h->phase, HumanTargeted);
    updatehumans();
    EXPECT_EQ(h->phase, HumanWalking);
}

TEST_F(Humans, AnAbductedHumanHangsBelowItsLanderAndFallsWhenItIsShot) {
    ShipSpeed = 2;
    ObjectRecord* a = Alien(6, lander, 600, 60);
    a->phase = 3;
    a->lockid = 2;
    ObjectRecord* h = Human(2, 0, 0, HumanAbducted);
    h->lockid = 6;
    updatehumans();
    EXPECT_EQ(h->x, 599);
    EXPECT_EQ(h->y, 69);
    Beam(0, 580, 620, 62, true);
    // The aliens must be updated first: that pass frees the lander's slot, and only then can the
    // human's update find its holder gone. It drops 2 + 1 rows in that same frame, from 69 to 72,
    // while the ship's speed of 2 moves it from 599 to 597.
    updatealiens();
    ASSERT_EQ(a->flag, 0);
    updatehumans();
    EXPECT_EQ(h->phase, HumanFalling);
    EXPECT_EQ(h->x, 597);
    EXPECT_EQ(h->y, 72);
}

// The beam's end column is exclusive: a human at 600 covers 600 to 607, so an end of 608 kills and
// 607 does not. A kill uses up the beam and pays nothing.
TEST_F(Humans, TheLaserKillsAnyHumanButACarriedOne) {
    struct Case {
        int16_t status, x, y;
        int16_t start, end, row;
        bool killed;
    } cases[] = {
        {HumanWalking, 600, Standing, 595, 615, 110, true},
        {HumanWalking, 600, Standing, 601, 615, 110, false},  // must cover x .. x + 7
        {HumanWalking, 600, Standing, 590, 608, 110, true},
        {HumanWalking, 600, Standing, 590, 607, 110, false},
        {HumanTargeted, 600, Standing, 590, 620, 113, true},
        {HumanFalling, 600, 50, 590, 620, 51, true},
        {HumanCarried, 0, 0, 440, 470, 72, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " beam " << c.start << ".." << c.end);
        size_t logged = Trace().size();
        ObjectRecord* h = Human(0, c.x, c.y, c.status);
        h->count = 30;
        ObjectRecord* beam = Beam(0, c.start, c.end, c.row, false);
        updatehumans();
        EXPECT_EQ(h->flag == 0, c.killed);
        EXPECT_EQ(beam->flag == 0, c.killed);
        EXPECT_EQ(Score, 0);
        EXPECT_EQ(Trace().substr(logged), c.killed ? "\rYou hit your own human!\n" : "");
        // HumanCount is taken before a human dies in the same pass, so a second pass is needed to
        // see the lower count.
        updatehumans();
        EXPECT_EQ(HumanCount, c.killed ? 0 : 1);
    }
}

// A link is bad when it lies outside the table (200, -1) or names a slot in use by something other
// than a lander, here the rogue in slot 5. The fall begins in the same frame, 40 + 3 = 43, and an
// unknown status puts the human straight on the ground.
TEST_F(Humans, BadLinksTurnIntoAFallAndABadStatusIntoAWalk) {
    Alien(5, rogue, 300, 40);
    struct Case {
        int16_t status, lockid, after;
        const char* log;
    } cases[] = {
        {HumanAbducted, 200, HumanFalling, "\rhuman: bad lockid, phase1 == 4\n"},
        {HumanAbducted, -1, HumanFalling, "\rhuman: bad lockid, phase1 == 4\n"},
        {HumanAbducted, 5, HumanFalling, "\rhuman: lp->flag == 1, lp->type == 2\n"},
        {9, 0, HumanWalking, "unkn status = 9\n"},
    };
    for (const Case& c : cases) {
        size_t logged = Trace().size();
        ObjectRecord* h = Human(0, 200, 40, c.status);
        h->lockid = c.lockid;
        updatehumans();
        EXPECT_EQ(h->phase, c.after) << c.log;
        EXPECT_EQ(h->y, c.after == HumanFalling ? 43 : Standing) << c.log;
        EXPECT_EQ(Trace().substr(logged), c.log);
    }
}

}  // namespace
