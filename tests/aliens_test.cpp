// The alien update's shared skeleton and the lander: seeking, descending,
// grabbing and lifting, death by bomb and beam, freezing, the counts, the
// bring-forward of materialising aliens and the planet's end.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/world/kinds.h"
#include "tests/world_fixture.h"

namespace {

using Aliens = WorldTest;

// A lander at rest at its cruising row: slot 0 cruises 44 rows above flat ground.
constexpr int16_t Cruise0 = WorldTest::Ground - 44;

TEST_F(Aliens, LanderMovesTwoRowsAFrameWithoutTravelUntilNearItsCruisingRow) {
    struct Case {
        int16_t slot, y, speed;
        int frames;  // frames of climbing or sinking before it settles
    } cases[] = {
        {0, 50, 0, 6},    // sinks 52 .. 62, then 64 is within 2 of 66
        {0, 50, 2, 6},    // the same while the world scrolls
        {25, 80, -3, 8},  // slot 25 cruises at 61: climbs 78 .. 64, then 62 is within 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " y " << c.y << " speed " << c.speed);
        ShipSpeed = c.speed;
        int16_t cruise = (int16_t)(Ground - 44 - c.slot % 20);
        ObjectRecord* a = Alien(c.slot, lander, 600, c.y);
        a->dx = 3;
        int16_t step = c.y < cruise ? 2 : -2;
        for (int f = 1; f <= c.frames; f++) {
            updatealiens();
            ASSERT_EQ(a->y, c.y + step * f) << "frame " << f;
            ASSERT_EQ(a->x, 600 - c.speed * f) << "frame " << f;
        }
        for (int f = 1; f <= 2; f++) {  // settled: it holds the row and travels
            updatealiens();
            EXPECT_EQ(a->y, cruise);
            EXPECT_EQ(a->x, 600 - c.speed * (c.frames + f) + 3 * f);
        }
        a->flag = 0;
    }
}

TEST_F(Aliens, ATargetedHumanCannotBeChosenByASecondLander) {
    ObjectRecord* h = Human(0, 505, Ground - 4, HumanTargeted);
    h->lockid = 7;
    ObjectRecord* a = Alien(3, lander, 500, (int16_t)(Cruise0 - 3));
    for (int f = 0; f < 40; f++) updatealiens();
    EXPECT_EQ(a->phase, 1);
    EXPECT_EQ(h->lockid, 7);

    // Once it gives up waiting it is free to be chosen again.
    h->phase = HumanWalking;
    h->count = 55;
    int f = 0;
    while (a->phase == 1 && f < 40) {
        updatealiens();
        f++;
    }
    EXPECT_EQ(a->phase, 2);
    EXPECT_EQ(a->lockid, 0);
    EXPECT_EQ(h->phase, HumanTargeted);
    EXPECT_EQ(h->lockid, 3);
    EXPECT_EQ(h->count, 0);
}

TEST_F(Aliens, TheFirstLanderToReachATargetedHumanGrabsIt) {
    ObjectRecord* h = Human(0, 500, 106, HumanTargeted);
    h->lockid = 5;  // chosen last by the lander in slot 5
    ObjectRecord* first = Alien(1, lander, 501, 96);
    first->phase = 2;
    first->lockid = 0;
    ObjectRecord* second = Alien(5, lander, 499, 98);
    second->phase = 2;
    second->lockid = 0;
    updatealiens();
    EXPECT_EQ(first->phase, 3);
    EXPECT_EQ(h->phase, HumanAbducted);
    EXPECT_EQ(h->lockid, 1);
    EXPECT_EQ(second->phase, 1);  // it arrived while the human was already taken
    EXPECT_EQ(first->x, 500);
    EXPECT_EQ(first->y, 97);
}

TEST_F(Aliens, ALanderShotInTheFrameOfItsGrabStillFires) {
    struct Case {
        int16_t status;
        int shots;
    } cases[] = {{HumanTargeted, 1}, {HumanWalking, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        std::memset(ShotTable, 0, sizeof(ObjectRecord) * ShotMax);
        Human(0, 500, 106, c.status);
        ObjectRecord* a = Alien(2, lander, 500, 97);
        a->phase = 2;
        a->lockid = 0;
        ObjectRecord* beam = Beam(0, 495, 515, 100, true);
        updatealiens();
        EXPECT_EQ(a->flag, 0);
        EXPECT_EQ(beam->flag, 0);
        EXPECT_EQ(a->phase, c.status == HumanTargeted ? 3 : 1);
        ASSERT_EQ(Shots(), c.shots);
        if (c.shots) {
            EXPECT_EQ(ShotTable[0].type, bullet);
            EXPECT_EQ(ShotTable[0].x, 16 * 505);
            EXPECT_EQ(ShotTable[0].y, 16 * 101);
        }
    }
}

TEST_F(Aliens, LiftingEndsInAbductionOrBackInPhaseOne) {
    struct Case {
        bool human_alive;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.human_alive);
        size_t logged = Trace().size();
        FlashColor = 0;
        ShipSpeed = 1;
        ObjectRecord* h = Human(3, 501, 3, HumanAbducted);
        h->flag = c.human_alive ? 1 : 0;
        ObjectRecord* a = Alien(8, lander, 500, -6);
        a->phase = 3;
        a->lockid = 3;
        for (int f = 1; f <= 2; f++) {
            updatealiens();
            ASSERT_EQ(a->y, -6 - f);
            ASSERT_EQ(a->x, 500 - f);  // straight up, only scrolled
            ASSERT_EQ(a->type, lander);
        }
        updatealiens();
        EXPECT_EQ(a->y, -9);
        if (c.human_alive) {
            EXPECT_EQ(a->type, rogue);
            EXPECT_EQ(h->flag, 0);
            EXPECT_EQ(FlashColor, 7);
            EXPECT_EQ(Trace().substr(logged), "\rHuman 3 was abducted!\n");
        } else {
            EXPECT_EQ(a->type, lander);
            EXPECT_EQ(a->phase, 1);
            EXPECT_EQ(FlashColor, 0);
            EXPECT_EQ(Trace().substr(logged), "");
            updatealiens();
            EXPECT_EQ(a->y, -7);  // seeks its cruising row again from the top
        }
    }
}

// Whether every opaque pixel of the sprite is on the playfield with its box at x, row.
static bool Drawn(const Sprite& s, int16_t x, int16_t row) {
    for (int16_t r = 0; r < (int16_t)s.height; r++)
        for (int16_t c = 0; c < (int16_t)s.width; c++) {
            uint8_t p = s.pixels[r * s.width + c];
            if (p != 0 && PlayBuffer[(row + r) * PlayWidth + x - CameraX + c] != p) return false;
        }
    return true;
}

// A lander that carries its human off the top turns rogue in that update, but the
// whole of that update is still the lander's: shot, it scores and bursts as a
// lander; surviving, it is drawn as a lander, and as a rogue from the next frame.
TEST_F(Aliens, TheUpdateOfItsAbductionIsStillTheLanders) {
    struct Case {
        int16_t y;  // a lift from -8 reaches -9 and completes the abduction
        bool shot;  // by a beam across row 0, where a lander above the top is drawn
    } cases[] = {{-8, true}, {-8, false}, {-6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y << " shot " << c.shot);
        clearparticles();
        std::memset(PlayBuffer, 0, PlayWidth * PlayHeight);
        size_t logged = Trace().size();
        const int32_t score = Score;
        const bool abducts = c.y == -8;
        Human(3, 501, 3, HumanAbducted);
        ObjectRecord* a = Alien(8, lander, 500, c.y);
        a->phase = 3;
        a->lockid = 3;
        ObjectRecord* beam = c.shot ? Beam(0, 490, 520, 4, true) : nullptr;
        updatealiens();
        EXPECT_EQ(a->type, abducts ? rogue : lander);  // the new type is kept for the next frame
        EXPECT_EQ(Trace().substr(logged), abducts ? "\rHuman 3 was abducted!\n" : "");
        EXPECT_EQ(a->flag == 0, c.shot);
        const AlienKind& k = AlienKinds[lander];
        if (c.shot) {
            EXPECT_EQ(beam->flag, 0);
            EXPECT_EQ(Score - score, k.points);
            int sparks = 0, as_lander = 0;
            for (int16_t i = 0; i < ParticleMax; i++) {
                const Particle& p = ParticleTable[i];
                if (p.life == 0) continue;
                sparks++;
                as_lander += p.colour == k.colour && p.x == 500 + k.anchorx && p.y == k.anchory;
            }
            EXPECT_EQ(sparks, k.gridx * k.gridy);
            EXPECT_EQ(as_lander, sparks);
            EXPECT_FALSE(Drawn(LanderSprite, 500, 0));
            continue;
        }
        EXPECT_EQ(Score, score);
        EXPECT_TRUE(Drawn(LanderSprite, 500, 0));
        EXPECT_FALSE(Drawn(RogueSprite, 500, 0));
        std::memset(PlayBuffer, 0, PlayWidth * PlayHeight);
        updatealiens();
        EXPECT_TRUE(Drawn(RogueSprite, a->x, a->y));
        EXPECT_FALSE(Drawn(LanderSprite, a->x, a->y));
        a->flag = 0;
    }
}

TEST_F(Aliens, TheSmartBombReachesThirtyUnitsBeyondTheViewAndSparesMaterialisingAliens) {
    struct Case {
        int16_t column;  // x - CameraX
        int16_t delay;
        bool destroyed;
    } cases[] = {{-31, 0, false}, {-30, 0, true},   {0, 0, true},   {347, 0, true},
                 {348, 0, false}, {100, 30, false}, {100, 1, false}};
    BombBlast = 1;
    int16_t slot = 0;
    for (const Case& c : cases) {
        ObjectRecord* a = Alien(slot++, hunter, (int16_t)(CameraX + c.column), 50);
        a->delay = c.delay;
    }
    updatealiens();
    slot = 0;
    for (const Case& c : cases) {
        const ObjectRecord* a = &AlienTable[slot++];
        EXPECT_EQ(a->flag == 0, c.destroyed) << "column " << c.column << " delay " << c.delay;
        EXPECT_EQ(a->x, CameraX + c.column);
    }
}

TEST_F(Aliens, ABeamMustCoverTheWholeWidthOfTheAlien) {
    struct Case {
        int16_t start, end, row;
        bool right, destroyed;
    } cases[] = {
        {500, 510, 50, true, true},  {500, 510, 50, false, true},   // pixels 500 .. 509 and one more
        {500, 509, 50, true, false}, {501, 520, 50, false, false},  // one column short at either end
        {490, 520, 58, false, true}, {490, 520, 59, true, false},   // bottom row, one below
        {490, 520, 49, true, false},
    };
    for (const Case& c : cases) {
        ObjectRecord* a = Alien(0, bomber, 500, 50);  // 9 x 9, at rest
        ObjectRecord* beam = Beam(4, c.start, c.end, c.row, c.right);
        updatealiens();
        EXPECT_EQ(a->flag == 0, c.destroyed) << c.start << ".." << c.end << " row " << c.row;
        EXPECT_EQ(beam->flag == 0, c.destroyed);
    }
}

TEST_F(Aliens, AliensAreFrozenButStillDrawnAndFiringWhileTheShipIsGone) {
    ShipGone = 1;
    ShipSpeed = 3;
    BombBlast = 1;
    ObjectRecord* a = Alien(0, rogue, 500, 40);
    a->timer = 1;
    ObjectRecord* beam = Beam(0, 480, 520, 44, true);
    updatealiens();
    EXPECT_EQ(a->flag, 1);
    EXPECT_EQ(beam->flag, 1);
    EXPECT_EQ(a->x, 497);
    EXPECT_EQ(a->y, 40);
    EXPECT_EQ(Pixel(497 - 353 + 3, 40), 13);  // the rogue's top row
    EXPECT_EQ(Shots(), 1);

    ShipGone = 0;  // the same bomb with the ship back
    updatealiens();
    EXPECT_EQ(a->flag, 0);
}

TEST_F(Aliens, CountsTakeNonHuntersForTheWaveAndPresentOnesForActivity) {
    BombBlast = 1;
    Alien(0, lander, (int16_t)(CameraX + 100), Cruise0);  // destroyed in this update
    Alien(1, pod, 900, 50)->delay = 60;                   // materialising
    Alien(2, hunter, 800, 50);
    Alien(3, bomber, 50, 40);           // present, out of the bomb's reach
    Alien(4, rogue, 60, 40)->flag = 0;  // a free slot
    updatealiens();
    EXPECT_EQ(AlienCount, 3);
    EXPECT_EQ(ActiveCount, 2);
    EXPECT_EQ(AlienTable[0].flag, 0);
}

TEST_F(Aliens, WhenOnlyMaterialisingAliensAreLeftTheSoonestArrivesIn36Frames) {
    struct Case {
        std::vector<std::pair<uint8_t, int16_t>> aliens;  // type, delay before the update
        std::vector<int16_t> after;
    } cases[] = {
        {{{lander, 100}, {pod, 140}, {bomber, 300}}, {36, 76, 236}},
        {{{lander, 30}, {lander, 200}}, {29, 199}},               // soon enough already
        {{{lander, 0}, {lander, 100}}, {0, 99}},                  // someone is present
        {{{hunter, 0}, {lander, 100}, {pod, 140}}, {0, 36, 76}},  // a hunter does not count
        {{{hunter, 50}, {lander, 100}}, {36, 86}},                // but its delay does
    };
    for (const Case& c : cases) {
        std::memset(AlienTable, 0, sizeof(ObjectRecord) * AlienMax);
        int16_t slot = 0;
        for (auto [type, delay] : c.aliens) {
            Alien(slot, type, (int16_t)(100 + 200 * slot), 40)->delay = delay;
            slot++;
        }
        updatealiens();
        for (size_t i = 0; i < c.after.size(); i++)
            EXPECT_EQ(AlienTable[i].delay, c.after[i]) << "slot " << i << " of case " << c.after[0];
    }
}

TEST_F(Aliens, AfterTheLastHumanTheBackgroundFlashesAndLandersTurnRogue) {
    HumanCount = 0;
    ObjectRecord* present = Alien(0, lander, 600, Cruise0);
    ObjectRecord* coming = Alien(1, lander, 900, 30);
    coming->delay = 50;
    for (int f = 1; f <= 22; f++) {
        FlashColor = 0;
        updatealiens();
        if (f >= 5 && f <= 20) {
            EXPECT_GE(FlashColor, 1) << "frame " << f;
            EXPECT_LE(FlashColor, 7) << "frame " << f;
        } else {
            EXPECT_EQ(FlashColor, 0) << "frame " << f;
        }
        uint8_t kind = f < 6 ? lander : rogue;
        ASSERT_EQ(present->type, kind) << "frame " << f;
        ASSERT_EQ(coming->type, kind) << "frame " << f;
        if (f == 6) {
            EXPECT_EQ(present->delay, 19);  // re-materialises over 20 frames
            EXPECT_EQ(coming->delay, 19);
        }
    }
    EXPECT_EQ(PlanetTimer, 20);
    HumanCount = 1;
    updatealiens();
    EXPECT_EQ(PlanetTimer, 0);
}

TEST_F(Aliens, BadRecordsAreRepairedAndLogged) {
    ShipSpeed = 4;
    ObjectRecord* bad = Alien(0, 9, 500, 40);
    ObjectRecord* phase = Alien(1, lander, 600, 50);
    phase->phase = 7;
    ObjectRecord* lock = Alien(2, lander, 700, 30);
    lock->phase = 2;
    lock->lockid = 12;
    size_t logged = Trace().size();
    updatealiens();
    EXPECT_EQ(bad->flag, 0);
    EXPECT_EQ(bad->type, 0);
    EXPECT_EQ(phase->phase, 1);
    EXPECT_EQ(phase->x, 600);  // not even scrolled in that frame
    EXPECT_EQ(phase->y, 50);
    EXPECT_EQ(lock->phase, 1);  // sent back silently and moved by phase 1
    EXPECT_EQ(lock->y, 32);
    EXPECT_EQ(Trace().substr(logged), "unkn AT = 9\nbad lander phase = 7\n");
}

TEST_F(Aliens, AnAlienSurvivesRammingTheShip) {
    ObjectRecord* a = Alien(0, hunter, ShipX, ShipY);
    updatealiens();
    EXPECT_EQ(a->flag, 1);
    EXPECT_EQ(ShipDying, 6);
}

}  // namespace
