// The drawing primitives: clipping, transparency, guard bytes and the copy to the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/control/game.h"
#include "game/world/world.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "tests/test_machine.h"

namespace {

// The playfield sits in a larger zeroed block with PlayGuard bytes before and after it. The tests
// paint only the middle, so a guard byte that is not zero shows a write beyond the buffer.
class Playfield : public ::testing::Test {
protected:
    uint8_t* block = nullptr;

    void SetUp() override {
        start_test_machine();
        block = static_cast<uint8_t*>(dos_farcalloc(PlayBlockSize, 1));
        ASSERT_NE(block, nullptr);
        // Index 0 of PlayBuffer is the top left pixel, just behind the leading guard.
        PlayBuffer = block + PlayGuard;
        // A camera away from zero makes world x and buffer column differ: the column is x - 353.
        CameraX = 353;
    }

    void ExpectGuardsClear() {
        for (int i = 0; i < PlayGuard; i++) {
            ASSERT_EQ(block[i], 0) << "leading guard byte " << i;
            ASSERT_EQ(block[PlayBlockSize - PlayGuard + i], 0) << "trailing guard byte " << i;
        }
    }
};

// A 4 x 3 sprite whose every pixel is distinct, with one transparent pixel.
const uint8_t SmallPixels[12] = {11, 12, 0, 14, 21, 22, 23, 24, 31, 32, 33, 34};
const Sprite Small = {4, 3, SmallPixels};

TEST_F(Playfield, PlotpixelWritesOnlyInsideThePlayfield) {
    // The playfield is 318 columns by 128 rows, so x = 670 is the last column and 671 is outside.
    // The last case works out at 352, column -1, just left of the edge.
    struct Case {
        int16_t x, y;
        bool drawn;
    } cases[] = {
        {353, 0, true},   {353 + 317, 127, true}, {353 + 318, 0, false}, {352, 5, false},
        {400, 128, false}, {400, -1, false},       {1023, 5, false},      {(int16_t)(353 - 1024 + 1023), 5, false},
    };
    for (const Case& c : cases) {
        std::memset(block, 0, PlayBlockSize);
        plotpixel(c.x, c.y, 0x1209);   // only the low byte is a colour
        // The count covers the whole block, guards included, so a stray pixel is noticed wherever
        // it lands.
        int set = 0;
        for (int i = 0; i < PlayBlockSize; i++) set += block[i] != 0;
        EXPECT_EQ(set, c.drawn ? 1 : 0) << "x=" << c.x << " y=" << c.y;
        if (c.drawn) {
            EXPECT_EQ(PlayBuffer[c.y * PlayWidth + (c.x - CameraX)], 9);
        }
        ExpectGuardsClear();
    }
}

TEST_F(Playfield, DrawspriteClipsToTheBuffer) {
    // Placements as (column, row): corners touching by one or two pixels,
    // wholly outside on each side, and wholly inside.
    struct Place {
        // At (-3, -2) only the sprite's last pixel, 34, is visible, in the top left corner. At
        // (316, 126) two columns and two rows are left, the pixels 11, 12, 21 and 22. At (-2, 127)
        // one of the two remaining pixels is the transparent one, so only 14 appears.
        int16_t c, y;
    } places[] = {{-3, -2}, {316, 126}, {-2, 127}, {315, -1}, {-4, 10}, {318, 10},
                  {10, -3}, {10, 128},  {100, 60}, {0, 0},    {314, 125}};
    for (const Place& p : places) {
        // The background is not zero, so a transparent pixel wrongly written as 0 would show.
        std::memset(PlayBuffer, 0x55, (size_t)PlayWidth * PlayHeight);
        drawsprite((int16_t)(CameraX + p.c), p.y, &Small);

        // The same picture, pixel by pixel.
        std::vector<uint8_t> expect((size_t)PlayWidth * PlayHeight, 0x55);
        for (int r = 0; r < 3; r++)
            for (int i = 0; i < 4; i++) {
                // The reference tests every pixel on its own against the edges and for
                // transparency, the plainest form of the rule that drawsprite has to match.
                int col = p.c + i, row = p.y + r;
                uint8_t v = SmallPixels[r * 4 + i];
                if (col >= 0 && col < PlayWidth && row >= 0 && row < PlayHeight && v != 0)
                    expect[row * PlayWidth + col] = v;
            }
        EXPECT_EQ(0, std::memcmp(expect.data(), PlayBuffer, expect.size())) << "c=" << p.c << " y=" << p.y;
        ExpectGuardsClear();
    }
}

// Widths below, at and above sixteen and data shorter and longer than sixteen
// bytes, each with holes, placed whole and clipped on every side.
TEST_F(Playfield, DrawspriteOfEachSizeMatchesThePixelByPixelPicture) {
    struct Size {
        int16_t w, h;
    } sizes[] = {{4, 3}, {7, 2}, {9, 2}, {10, 9}, {16, 3}, {17, 2}, {19, 6}, {1, 20}};
    struct Place {
        int16_t c, y;
    } places[] = {{100, 60}, {0, 0}, {-3, 5}, {312, 40}, {50, -4}, {200, 124}, {-8, -1}, {310, 126}};
    for (const Size& z : sizes) {
        std::vector<uint8_t> pixels((size_t)(z.w * z.h));
        // Every fifth byte from index 2 is a hole. In the sprite 10 wide the holes form straight
        // columns, 2 and 7; at width 19 they shift from row to row. The other values stay between
        // 1 and 114, so none turns into a hole by overflow.
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i % 5 == 2 ? 0 : 1 + i);
        // The sprite refers to the vector's bytes, so the vector must live as long as the sprite
        // is drawn.
        const Sprite sprite = {(uint16_t)z.w, (uint16_t)z.h, pixels.data()};
        for (const Place& p : places) {
            std::memset(PlayBuffer, 0x55, (size_t)PlayWidth * PlayHeight);
            drawsprite((int16_t)(CameraX + p.c), p.y, &sprite);
            std::vector<uint8_t> expect((size_t)PlayWidth * PlayHeight, 0x55);
            for (int r = 0; r < z.h; r++)
                for (int i = 0; i < z.w; i++) {
                    int col = p.c + i, row = p.y + r;
                    uint8_t v = pixels[(size_t)(r * z.w + i)];
                    if (col >= 0 && col < PlayWidth && row >= 0 && row < PlayHeight && v != 0)
                        expect[row * PlayWidth + col] = v;
                }
            EXPECT_EQ(0, std::memcmp(expect.data(), PlayBuffer, expect.size()))
                << z.w << " x " << z.h << " at c=" << p.c << " y=" << p.y;
            ExpectGuardsClear();
        }
    }
}

TEST_F(Playfield, SpriteAboveTheTopShowsOnlyItsLowerRows) {
    uint8_t pixels[10 * 9];
    for (int i = 0; i < 90; i++) pixels[i] = (uint8_t)(1 + i);
    const Sprite tall = {10, 9, pixels};

    // At -9 the nine rows end on row -1 and nothing may be drawn. The block is then still all
    // zero, which the second call needs for its own checks.
    drawsprite(400, -9, &tall);
    for (int i = 0; i < PlayBlockSize; i++) ASSERT_EQ(block[i], 0) << i;

    drawsprite(400, -8, &tall);
    // Row 8 begins at byte 8 * 10 = 80, and x = 400 is column 47.
    EXPECT_EQ(0, std::memcmp(PlayBuffer + (400 - 353), pixels + 80, 10));   // last row at row 0
    for (int i = PlayWidth; i < PlayWidth * PlayHeight; i++) ASSERT_EQ(PlayBuffer[i], 0) << i;
    ExpectGuardsClear();
}

TEST_F(Playfield, ObjectNearTheEndOfTheWorldIsNotDrawnAtAll) {
    // Wrapped round a world of 1024 columns, 667 would become -357. Both calls must take the
    // column as it is and find it beyond the right edge.
    drawsprite(1020, 20, &Small);   // column 667: no wrap to a negative column
    plotpixel(1023, 20, 5);
    for (int i = 0; i < PlayBlockSize; i++) ASSERT_EQ(block[i], 0) << i;
}

TEST_F(Playfield, ClearbufferFillsThePlayfieldOnly) {
    // Only the low byte, 0x34, is used as the fill.
    clearbuffer(0x1234);
    for (int i = 0; i < PlayWidth * PlayHeight; i++) ASSERT_EQ(PlayBuffer[i], 0x34) << i;
    ExpectGuardsClear();
}

// The playfield's top left pixel lands at (1, 50) on the 320 by 200 screen, so it spans columns 1
// to 318 and rows 50 to 177. The rest must keep its 0xEE, as the frame around it is not part of
// the copy.
TEST_F(Playfield, ShowbufferCopiesIntoTheFrame) {
    uint8_t* screen = pc_segment(kSegVga);
    std::memset(screen, 0xEE, 64000);
    for (int r = 0; r < PlayHeight; r++)
        for (int c = 0; c < PlayWidth; c++) PlayBuffer[r * PlayWidth + c] = (uint8_t)(r * 7 + c);
    showbuffer();
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            bool inside = y >= 50 && y <= 177 && x >= 1 && x <= 318;
            uint8_t want = inside ? (uint8_t)((y - 50) * 7 + (x - 1)) : 0xEE;
            ASSERT_EQ(screen[y * 320 + x], want) << "x=" << x << " y=" << y;
        }
}

}  // namespace
