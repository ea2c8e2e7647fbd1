// Particles: the free-slot search with ParticleRoom, bursts, converging grids
// and the per-frame update.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "game/control/game.h"
#include "tests/test_machine.h"

namespace {

// Each test starts from an initialised game with the play buffer cleared to 0, an empty particle
// table and both camera and scroll at zero, so a particle's x is also its column in PlayBuffer.
class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        initonce();
        clearbuffer(0);
        clearparticles();
        CameraX = 0;
        ShipSpeed = 0;
    }
    // A slot's life doubles as its in-use mark: zero means free, so counting the nonzero ones
    // counts the sparks.
    static int Alive() {
        int n = 0;
        for (int16_t i = 0; i < ParticleMax; i++) n += ParticleTable[i].life != 0;
        return n;
    }
    // There is no bounds check here, so callers must keep the column below PlayWidth and the row
    // below PlayHeight.
    static int Pixel(int16_t column, int16_t row) { return PlayBuffer[row * PlayWidth + column]; }
};

TEST_F(Particles, AFullTableStopsTheSearchUntilAnUpdateFindsRoom) {
    // With a life of 1 every spark dies in the first update, which the second half of the test
    // relies on.
    for (int i = 0; i < ParticleMax; i++) newparticle(10, 10, 0, 0, 3, 1);
    EXPECT_EQ(Alive(), 1000);
    // Taking the last free slot does not clear ParticleRoom; it takes a search that comes back
    // empty, as the next call makes.
    EXPECT_EQ(ParticleRoom, 1);
    newparticle(20, 20, 0, 0, 4, 5);   // finds no slot
    EXPECT_EQ(ParticleRoom, 0);
    // Freeing a slot by hand leaves ParticleRoom at 0, so the next call shows that the flag alone
    // ends newparticle before it searches.
    ParticleTable[500].life = 0;
    newparticle(20, 20, 0, 0, 4, 5);   // returns at once although a slot is free
    EXPECT_EQ(ParticleTable[500].life, 0);
    // An update that starts with a free slot lets new particles in again.
    ParticleTable[500].life = 1;
    // The room flag follows the number alive when the update begins, not when it ends. This update
    // empties the table but began with 1000, so the flag stays 0; the next begins with none and
    // sets it to 1.
    updateparticles();   // 1000 were alive at its start
    EXPECT_EQ(ParticleRoom, 0);
    EXPECT_EQ(Alive(), 0);
    updateparticles();
    EXPECT_EQ(ParticleRoom, 1);
    newparticle(20, 20, 0, 0, 4, 5);
    EXPECT_EQ(Alive(), 1);
}

TEST_F(Particles, TheSearchGoesOnFromTheSlotTakenLast) {
    // From 998 the search steps to 999, then wraps to 0 and goes on to 1, and the cursor rests on
    // the slot taken last.
    ParticleCursor = 998;
    newparticle(1, 1, 0, 0, 3, 5);
    newparticle(1, 1, 0, 0, 3, 5);
    newparticle(1, 1, 0, 0, 3, 5);
    EXPECT_EQ(ParticleTable[999].life, 5);
    EXPECT_EQ(ParticleTable[0].life, 5);
    EXPECT_EQ(ParticleTable[1].life, 5);
    EXPECT_EQ(ParticleCursor, 1);
    clearparticles();
    EXPECT_EQ(Alive(), 0);
    EXPECT_EQ(ParticleRoom, 1);
}

// The search tries the slots after the cursor round the table, the cursor's
// own slot last. The taken slots are all zero but for their life, so only the
// life byte can tell a slot free.
TEST_F(Particles, TheSearchTakesTheFirstFreeSlotAfterTheCursor) {
    // With the cursor at 500 and slots 2 and 499 free, the search runs 501 to 999, then 0, 1 and
    // 2, and takes 2; slot 499 would have come later.
    struct Case {
        uint16_t cursor;
        std::vector<int16_t> free;
        int16_t taken;   // -1: none
        // A failed search goes right round and leaves the cursor where it began, so 992 stays 992.
        // A cursor outside the table, 1000 or 65535, ends on the last slot, 999.
        uint16_t after;  // the cursor afterwards
    } cases[] = {
        {0, {5}, 5, 5},
        {0, {3, 9}, 3, 3},
        {10, {3, 18, 19}, 18, 18},
        {10, {3, 11}, 11, 11},
        {500, {499}, 499, 499},
        {500, {500}, 500, 500},
        {500, {2, 499}, 2, 2},
        {990, {996}, 996, 996},
        {990, {999, 1}, 999, 999},
        {999, {998, 999}, 998, 998},
        {999, {0, 7}, 0, 0},
        {992, {}, -1, 992},
        {999, {}, -1, 999},
        {1000, {}, -1, 999},
        {65535, {}, -1, 999},
    };
    for (const Case& c : cases) {
        for (int16_t i = 0; i < ParticleMax; i++) ParticleTable[i] = Particle{1, 0, 0, 0, 0, 0};
        for (int16_t i : c.free) ParticleTable[i].life = 0;
        ParticleCursor = c.cursor;
        // A case without a free slot leaves the flag at 0, and newparticle would then return at
        // once in the case after it.
        ParticleRoom = 1;
        newparticle(7, 8, 1, -1, 9, 30);
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor << ", taken " << c.taken);
        EXPECT_EQ(ParticleCursor, c.after);
        EXPECT_EQ(ParticleRoom, c.taken < 0 ? 0 : 1);
        for (int16_t i = 0; i < ParticleMax; i++) {
            const Particle& p = ParticleTable[i];
            bool listed = false;
            for (int16_t f : c.free) listed = listed || f == i;
            if (i == c.taken) {
                EXPECT_EQ(p.life, 30);
                EXPECT_EQ((int)p.x, 7);
                EXPECT_EQ((int)p.dy, -1);
                EXPECT_EQ(p.colour, 9);
            } else {
                // Slots that were free but not chosen must still be free, and the taken ones
                // untouched. The assertion ends the test at the first wrong slot instead of
                // reporting up to a thousand.
                ASSERT_EQ(p.life, listed ? 0 : 1) << "slot " << i;
            }
        }
    }
}

// The steps along an axis of n sparks are (2i - (n - 1)) * speed. Nine at speed 2 give -16 to 16
// in fours, six give -10 to 10. An even count has no zero step, and each case has one even count,
// so no spark stands still.
TEST_F(Particles, BurstSpreadsAGridOfStepsNoneAtRest) {
    struct Case {
        int16_t nx, ny, speed;
        std::set<int16_t> dxs, dys;
    } cases[] = {
        {5, 4, 1, {-4, -2, 0, 2, 4}, {-3, -1, 1, 3}},
        {4, 3, 1, {-3, -1, 1, 3}, {-2, 0, 2}},
        {9, 6, 2, {-16, -12, -8, -4, 0, 4, 8, 12, 16}, {-10, -6, -2, 2, 6, 10}},
    };
    for (const Case& c : cases) {
        // Sparks left from the case before would mix their steps into the sets.
        clearparticles();
        burst(100, 50, c.nx, c.ny, 14, 12, c.speed);
        std::set<std::pair<int16_t, int16_t>> steps;
        std::set<int16_t> dxs, dys;
        for (int16_t i = 0; i < ParticleMax; i++) {
            const Particle& p = ParticleTable[i];
            if (p.life == 0) continue;
            // The unary plus makes an int copy that the macro can bind its reference to.
            EXPECT_EQ(+p.x, 100);
            EXPECT_EQ(+p.y, 50);
            EXPECT_EQ(p.colour, 14);
            EXPECT_EQ(p.life, 12);
            int16_t dx = p.dx, dy = p.dy;   // the record is packed: no references to its fields
            steps.insert({dx, dy});
            dxs.insert(dx);
            dys.insert(dy);
        }
        // The set drops duplicates, so a full count of nx * ny means that no two sparks share a
        // step.
        EXPECT_EQ((int)steps.size(), c.nx * c.ny);
        EXPECT_EQ(dxs, c.dxs);
        EXPECT_EQ(dys, c.dys);
    }
}

// The scroll is subtracted from x only: at speed -2 the spark gains 2 columns on top of its own
// step, while y goes from 40 to 37 by dy alone. The spark is looked for in slot 1, the first one
// tried from a cursor at 0.
TEST_F(Particles, UpdateMovesWithTheScrollDrawsTwoPixelsAndAges) {
    ShipSpeed = -2;
    newparticle(1020, 40, 4, -3, 9, 1);
    updateparticles();
    // (1020 + 4 + 2) and 1023 = 2
    EXPECT_EQ(+ParticleTable[1].x, 2);
    EXPECT_EQ(+ParticleTable[1].y, 37);
    EXPECT_EQ(Pixel(2, 37), 9);
    EXPECT_EQ(Pixel(3, 37), 9);
    EXPECT_EQ(Pixel(4, 37), 0);
    EXPECT_EQ(ParticleTable[1].life, 0);   // a life of 1: drawn once and freed
    // Wiping the old picture makes sure that a pixel found after the second update could only come
    // from a freed slot being drawn again.
    clearbuffer(0);
    updateparticles();
    EXPECT_EQ(Pixel(2, 37), 0);
}

// The sparks of a 5 by 4 grid have outermost steps of 4 and 3, so over 20 frames they cover 80
// columns and 60 rows. All of them drift with the scroll, 3 columns a frame, and so meet at 200 -
// 60 = 140 and not at 200.
TEST_F(Particles, ConvergeMeetsOnItsLastFrame) {
    ShipSpeed = 3;
    const int16_t x = 200, y = 60;
    converge(x, y, 5, 4, 2, 20, 1);
    // The outermost sparks start 80 units to either side and 60 rows away.
    std::set<int16_t> xs, ys;
    for (int16_t i = 0; i < ParticleMax; i++)
        if (ParticleTable[i].life) {
            xs.insert(+ParticleTable[i].x);
            ys.insert(+ParticleTable[i].y);
        }
    EXPECT_EQ(*xs.begin(), x - 80);
    EXPECT_EQ(*xs.rbegin(), x + 80);
    EXPECT_EQ(*ys.begin(), y - 60);
    EXPECT_EQ(*ys.rbegin(), y + 60);
    for (int frame = 1; frame <= 20; frame++) {
        clearbuffer(0);
        updateparticles();
        std::set<std::pair<int16_t, int16_t>> places;
        for (int16_t i = 0; i < ParticleMax; i++) {
            const Particle& p = ParticleTable[i];
            // The sparks are picked by colour, not by life: on the last frame their lives are
            // already zero, but the slots still hold the final places.
            if (p.colour == 2) places.insert({+p.x, +p.y});
        }
        if (frame < 20) {
            ASSERT_GT(places.size(), 1u) << "frame " << frame;
        } else {
            ASSERT_EQ(places.size(), 1u);
            EXPECT_EQ(places.begin()->first, x - 20 * 3);
            EXPECT_EQ(places.begin()->second, y);
            EXPECT_EQ(Pixel(x - 60, y), 2);
            EXPECT_EQ(Pixel(x - 59, y), 2);
        }
    }
    // The life equals the number of frames, so the sparks are freed in the same update that brings
    // them together.
    EXPECT_EQ(Alive(), 0);
}

}  // namespace
