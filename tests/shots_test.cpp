// Enemy shots: the bullet's aim and speed-up, the full table, moving,
// scrolling, leaving the view, drawing and hitting the ship.
#include <gtest/gtest.h>

#include "tests/world_fixture.h"

namespace {

using EnemyShots = WorldTest;

// The bullets aim at the ship's centre (439, 67) with the ship at rest at its start.
TEST_F(EnemyShots, ABulletIsAimedAtTheShipAndSpedUpToTwoUnitsAFrame) {
    struct Case {
        int16_t x, y;
        int16_t dx, dy;
    } cases[] = {
        {339, 67, 51, 32},   // 100 left, level: ex 35, ey 0 becomes 16
        {419, 67, 48, 32},   // 20 left: n = 10 gives ex 32
        {539, 67, -51, 32},  // 100 right
        {439, 17, 32, 48},   // straight above: drifts right at 2 units
        {429, 167, 3, -51},  // a component below one unit stays as it is
        {439, 67, 32, 32},   // at the aim point itself
    };
    for (const Case& c : cases) {
        std::memset(ShotTable, 0, sizeof(ObjectRecord) * ShotMax);
        fireshot(c.x, c.y, bullet);
        const ObjectRecord* s = &ShotTable[0];
        EXPECT_EQ(s->flag, bullet);
        EXPECT_EQ(s->type, bullet);
        EXPECT_EQ(s->x, 16 * c.x);
        EXPECT_EQ(s->y, 16 * c.y);
        EXPECT_EQ(s->dx, c.dx) << "from " << c.x << "," << c.y;
        EXPECT_EQ(s->dy, c.dy) << "from " << c.x << "," << c.y;
    }
    fireshot(100, 50, mine);
    EXPECT_EQ(ShotTable[1].flag, mine);
    EXPECT_EQ(ShotTable[1].dx, 0);
    EXPECT_EQ(ShotTable[1].dy, 0);
}

TEST_F(EnemyShots, TheThirtyFirstShotIsRefusedAndAFreedSlotIsReusedFirst) {
    for (int i = 0; i < 30; i++) fireshot((int16_t)(400 + i), 30, mine);
    fireshot(100, 100, bullet);
    for (int16_t i = 0; i < ShotMax; i++) {
        ASSERT_EQ(ShotTable[i].flag, mine);
        ASSERT_EQ(ShotTable[i].x, 16 * (400 + i));
    }
    ShotTable[5].flag = 0;
    ShotTable[9].flag = 0;
    fireshot(100, 100, bullet);
    EXPECT_EQ(ShotTable[5].flag, bullet);
    EXPECT_EQ(ShotTable[9].flag, 0);
}

TEST_F(EnemyShots, ShotsMoveInSixteenthsAndScrollWithTheWorld) {
    ShipSpeed = 2;
    ObjectRecord* s = &ShotTable[0];
    *s = ObjectRecord{bullet, bullet, 16 * 500, 16 * 40, 51, 32};
    updateshots();
    EXPECT_EQ(s->x, 8000 + 51 - 32);
    EXPECT_EQ(s->y, 640 + 32);
    EXPECT_EQ(s->flag, bullet);

    // Across the planet's seam 16380 + 51 - 32 wraps to 15, world x 0, out of view.
    *s = ObjectRecord{bullet, bullet, 16380, 16 * 40, 51, 32};
    updateshots();
    EXPECT_EQ(s->x, 15);
    EXPECT_EQ(s->flag, 0);
}

TEST_F(EnemyShots, AShotLeavesOnceWhollyOutsideTheView) {
    struct Case {
        int16_t column;  // x - CameraX
        int16_t y16;
        bool kept;
    } cases[] = {
        {-5, 640, true},  {-6, 640, false},  {318, 640, true},      {319, 640, false},      {100, -80, true},
        {100, -95, true}, {100, -96, false}, {100, 128 * 16, true}, {100, 129 * 16, false},
    };
    for (const Case& c : cases) {
        ObjectRecord* s = &ShotTable[3];
        *s = ObjectRecord{mine, mine, (int16_t)(16 * (CameraX + c.column)), c.y16};
        updateshots();
        EXPECT_EQ(s->flag != 0, c.kept) << "column " << c.column << " y16 " << c.y16;
        EXPECT_EQ(s->y, c.y16);
    }
}

TEST_F(EnemyShots, AShotJustAboveTheTopIsDrawnAtRowZero) {
    ShotTable[0] = ObjectRecord{mine, mine, (int16_t)(16 * (CameraX + 100)), -8};
    updateshots();
    EXPECT_EQ(ShotTable[0].flag, mine);
    EXPECT_EQ(Pixel(100, 0), 15);  // the mine's whole top row: A...A
    EXPECT_EQ(Pixel(101, 0), 0);
    EXPECT_EQ(Pixel(104, 0), 15);
    EXPECT_EQ(Pixel(102, 2), 15);
}

TEST_F(EnemyShots, AnUnknownKindIsLoggedAndFreed) {
    size_t logged = Trace().size();
    ShotTable[2] = ObjectRecord{7, 7, 16 * 400, 16 * 40};
    updateshots();
    EXPECT_EQ(ShotTable[2].flag, 0);
    EXPECT_EQ(ShotTable[2].type, 0);
    EXPECT_EQ(Trace().substr(logged), "unkn BT = 7\n");
}

TEST_F(EnemyShots, AShotThatHitsTheShipIsUsedUpUnlessTheShipIsAlreadyDying) {
    struct Case {
        uint8_t kind;
        int16_t dying;
        bool used;
    } cases[] = {{bullet, 0, true}, {mine, 0, true}, {bullet, 3, false}};
    for (const Case& c : cases) {
        ShipDying = c.dying;
        ShotTable[0] =
            ObjectRecord{c.kind, c.kind, (int16_t)(16 * (ShipX + 10)), (int16_t)(16 * (ShipY + 3))};
        updateshots();
        EXPECT_EQ(ShotTable[0].flag == 0, c.used) << "kind " << (int)c.kind << " dying " << c.dying;
        EXPECT_EQ(ShipDying, c.dying == 0 ? 6 : c.dying);
    }
}

}  // namespace
