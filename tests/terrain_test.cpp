// Terrain and stars: the scroll and its wrap, where the dots fall, the vanished
// planet, and the stars' move.
#include <gtest/gtest.h>

#include "game/control/game.h"
#include "tests/test_machine.h"

namespace {

class Terrain : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        initonce();
        initgame();
        initlife();
        HumanCount = 10;
        // A saw-tooth profile with steps of 1, so every cell's row is easy to tell.
        for (int k = 0; k < 256; k++) TerrainTable[k] = (int16_t)(88 + (k % 36));
        clearbuffer(0);
    }

    static uint8_t Pixel(int16_t column, int16_t row) { return PlayBuffer[row * PlayWidth + column]; }

    static int Count(uint8_t colour) {
        int n = 0;
        for (int i = 0; i < PlayWidth * PlayHeight; i++) n += PlayBuffer[i] == colour;
        return n;
    }
};

TEST_F(Terrain, ScrollWrapsBothWays) {
    struct Case {
        int16_t scroll, speed, expected;
    } cases[] = {{1023, 10, 9}, {3, -10, 1017}, {0, -1, 1023}, {500, 0, 500}, {1014, 10, 0}};
    for (const Case& c : cases) {
        TerrainScroll = c.scroll;
        ShipSpeed = c.speed;
        drawterrain();
        EXPECT_EQ(TerrainScroll, c.expected) << c.scroll << " + " << c.speed;
    }
}

TEST_F(Terrain, DotsFollowTheHeightRuleOnePerCell) {
    for (int16_t scroll : {0, 6, 1021}) {
        clearbuffer(0);
        TerrainScroll = scroll;
        ShipSpeed = 0;
        drawterrain();
        int dots = 0;
        for (int16_t column = 0; column < PlayWidth; column++) {
            int16_t x = (int16_t)(CameraX + column);
            int16_t ground = TerrainTable[((x + TerrainScroll) & 1023) / 4];
            // A dot on the last unit of each 4-unit cell of the planet, at its ground row.
            bool last = ((x + TerrainScroll) & 3) == 3;
            for (int16_t row = 0; row < PlayHeight; row++) {
                uint8_t want = (last && row == ground) ? 6 : 0;
                ASSERT_EQ(Pixel(column, row), want) << "scroll " << scroll << " column " << column;
            }
            dots += last;
        }
        EXPECT_GE(dots, 79);
        EXPECT_LE(dots, 80);
    }
}

// Seen from each column: the 16-bit world x under it (camera + column) holds
// a dot when it is the last unit of one of the 256 cells (x + sub = 4i + 3),
// at that cell's height, and only inside the playfield; whatever the camera,
// its 16-bit wrap included (beyond the planet's 1,024 units there is none).
TEST_F(Terrain, EachColumnShowsTheDotOfTheCellUnderIt) {
    for (int16_t camera : {0, 1, 3, 4, 700, 706, 1023, -1, -2, -318, -320, -1023, 2000, -32768, 32767}) {
        for (int16_t scroll : {0, 1, 2, 3, 513}) {
            // Here with heights above and below the playfield too.
            for (int k = 0; k < 256; k++) TerrainTable[k] = (int16_t)(k % 3 == 0 ? 60 + k % 70 : k % 150 - 10);
            CameraX = camera;
            TerrainScroll = scroll;
            ShipSpeed = 0;
            clearbuffer(0);
            drawterrain();
            for (int column = 0; column < PlayWidth; column++) {
                const int unit = (uint16_t)(camera + column) + (scroll & 3) - 3;
                const bool dot = unit >= 0 && unit < 1024 && unit % 4 == 0;
                const int ground = dot ? TerrainTable[(scroll / 4 + unit / 4) & 255] : -1;
                for (int16_t row = 0; row < PlayHeight; row++)
                    ASSERT_EQ(Pixel((int16_t)column, row), row == ground ? 6 : 0)
                        << "camera " << camera << " scroll " << scroll << " column " << column << " row " << row;
            }
        }
    }
}

TEST_F(Terrain, SpeedMinus10MovesEverything10ColumnsRight) {
    TerrainScroll = 200;
    ShipSpeed = 0;
    drawterrain();
    updatestars();
    static uint8_t before[PlayWidth * PlayHeight];
    for (int i = 0; i < PlayWidth * PlayHeight; i++) before[i] = PlayBuffer[i];
    clearbuffer(0);
    ShipSpeed = -10;
    drawterrain();
    updatestars();
    for (int16_t row = 0; row < PlayHeight; row++)
        for (int16_t column = 0; column + 10 < PlayWidth; column++)
            ASSERT_EQ(Pixel((int16_t)(column + 10), row), before[row * PlayWidth + column])
                << "row " << row << " column " << column;
}

TEST_F(Terrain, WithNoHumanTheTerrainIsGoneButStarsScroll) {
    HumanCount = 0;
    TerrainScroll = 100;
    ShipSpeed = 7;
    StarTable[0].x = 400;
    StarTable[0].y = 10;
    drawterrain();
    updatestars();
    EXPECT_EQ(TerrainScroll, 100);
    EXPECT_EQ(Count(6), 0);
    EXPECT_EQ(StarTable[0].x, 393);
    EXPECT_EQ(Pixel(393 - 353, 10), 8);
}

TEST_F(Terrain, StarsMoveByMinusTheSpeedAndWrap) {
    struct Case {
        int16_t x, speed, expected;
    } cases[] = {{3, 4, 1023}, {1020, -10, 6}, {500, 0, 500}, {400, 10, 390}};
    for (const Case& c : cases) {
        StarTable[5].x = c.x;
        StarTable[5].y = 20;
        ShipSpeed = c.speed;
        updatestars();
        EXPECT_EQ(StarTable[5].x, c.expected) << c.x << " - " << c.speed;
    }
    // Drawn where they are, in colour 8; off-window stars are not drawn at all.
    clearbuffer(0);
    ShipSpeed = 0;
    for (int i = 0; i < StarMax; i++) {
        StarTable[i].x = (int16_t)(i < 25 ? 360 + 10 * i : 800);
        StarTable[i].y = (int16_t)(i * 2);
    }
    updatestars();
    EXPECT_EQ(Count(8), 25);
    for (int i = 0; i < 25; i++) EXPECT_EQ(Pixel((int16_t)(7 + 10 * i), (int16_t)(i * 2)), 8);
}

}  // namespace
