// Particles: the free-slot search with ParticleRoom, bursts, converging grids
// and the per-frame update.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "game/control/game.h"
#include "tests/test_machine.h"

namespace {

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
    static int Alive() {
        int n = 0;
        for (int16_t i = 0; i < ParticleMax; i++) n += ParticleTable[i].life != 0;
        return n;
    }
    static int Pixel(int16_t column, int16_t row) { return PlayBuffer[row * PlayWidth + column]; }
};

TEST_F(Particles, AFullTableStopsTheSearchUntilAnUpdateFindsRoom) {
    for (int i = 0; i < ParticleMax; i++) newparticle(10, 10, 0, 0, 3, 1);
    EXPECT_EQ(Alive(), 1000);
    EXPECT_EQ(ParticleRoom, 1);
    newparticle(20, 20, 0, 0, 4, 5);   // finds no slot
    EXPECT_EQ(ParticleRoom, 0);
    ParticleTable[500].life = 0;
    newparticle(20, 20, 0, 0, 4, 5);   // returns at once although a slot is free
    EXPECT_EQ(ParticleTable[500].life, 0);
    // An update that starts with a free slot lets new particles in again.
    ParticleTable[500].life = 1;
    updateparticles();   // 1000 were alive at its start
    EXPECT_EQ(ParticleRoom, 0);
    EXPECT_EQ(Alive(), 0);
    updateparticles();
    EXPECT_EQ(ParticleRoom, 1);
    newparticle(20, 20, 0, 0, 4, 5);
    EXPECT_EQ(Alive(), 1);
}

TEST_F(Particles, TheSearchGoesOnFromTheSlotTakenLast) {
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
        clearparticles();
        burst(100, 50, c.nx, c.ny, 14, 12, c.speed);
        std::set<std::pair<int16_t, int16_t>> steps;
        std::set<int16_t> dxs, dys;
        for (int16_t i = 0; i < ParticleMax; i++) {
            const Particle& p = ParticleTable[i];
            if (p.life == 0) continue;
            EXPECT_EQ(+p.x, 100);
            EXPECT_EQ(+p.y, 50);
            EXPECT_EQ(p.colour, 14);
            EXPECT_EQ(p.life, 12);
            int16_t dx = p.dx, dy = p.dy;   // the record is packed: no references to its fields
            steps.insert({dx, dy});
            dxs.insert(dx);
            dys.insert(dy);
        }
        EXPECT_EQ((int)steps.size(), c.nx * c.ny);
        EXPECT_EQ(dxs, c.dxs);
        EXPECT_EQ(dys, c.dys);
    }
}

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
    clearbuffer(0);
    updateparticles();
    EXPECT_EQ(Pixel(2, 37), 0);
}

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
    EXPECT_EQ(Alive(), 0);
}

}  // namespace
