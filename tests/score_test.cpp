// Score and bonuses, and the status lines at their cells.
#include <gtest/gtest.h>

#include <cstring>

#include "game/control/game.h"
#include "tests/screen_text.h"
#include "tests/test_machine.h"

namespace {

// Each row starts a new game, forces the score and the next threshold, then calls addscore twice.
// In the third row 5000 + 20000 passes both 10,000 and 20,000: the first call pays one bonus, and
// the second, adding 1, pays the other and leaves NextBonus at 30,000.
TEST(Score, OneBonusShipAndBombPerCallAtEachThreshold) {
    struct Case {
        int32_t score, next_bonus;   // before
        int32_t add, next_add;       // two calls
        // Totals since the row began, not per call: 1, 1 means the second call paid nothing.
        uint16_t bonuses_first, bonuses_second;
        int32_t next_bonus_after;
    } cases[] = {
        {9999, 10000, 1, 0, 1, 1, 20000},        // exactly 10,000
        {9998, 10000, 1, 1, 0, 1, 20000},
        {5000, 10000, 20000, 1, 1, 2, 30000},    // two thresholds: the second with the next call
        {0, 10000, 35000, 0, 1, 2, 30000},       // even a call of 0 points pays the one owed
        {19999, 20000, -5, 10, 0, 1, 30000},
    };
    start_test_machine();
    for (const Case& c : cases) {
        // Brings Ships and Bombs back to 4, so bonuses from the previous row don't count in this
        // one.
        initgame();
        Score = c.score;
        NextBonus = c.next_bonus;
        addscore(c.add);
        EXPECT_EQ(Score, c.score + c.add);
        EXPECT_EQ(Ships, 4 + c.bonuses_first) << c.score << "+" << c.add;
        addscore(c.next_add);
        EXPECT_EQ(Ships, 4 + c.bonuses_second) << c.score << "+" << c.add;
        EXPECT_EQ(Bombs, Ships) << c.score;
        EXPECT_EQ(NextBonus, c.next_bonus_after) << c.score << "+" << c.add;
        EXPECT_EQ(BonusStep, 10000);
    }
}

TEST(Score, StatusLinesAtTheirCellsOverTheOldOnes) {
    // Ships and bombs are padded to two columns, so 4 prints as " 4" while 100 widens the line.
    // The last row holds the largest score and wave their types allow.
    struct Case {
        int32_t score;
        uint16_t wave, ships, bombs;
        const char* lines[4];
    } cases[] = {
        {123456, 12, 100, 3, {"Score:123456", "Wave: 12", "Ships:100", "Bombs: 3"}},
        {0, 1, 4, 4, {"Score:0", "Wave: 1", "Ships: 4", "Bombs: 4"}},
        {2147483647, 65535, 10, 0, {"Score:2147483647", "Wave: 65535", "Ships:10", "Bombs: 0"}},
    };
    start_test_machine();
    vgaprn_font_builtin(vgaprn_font_wide);
    const int cells[4][2] = {{2, 2}, {2, 4}, {32, 2}, {32, 4}};
    for (const Case& c : cases) {
        // 7 is neither the ink 15 nor the background 188, so a pixel that drawstatus leaves
        // unpainted inside a cell makes it read as "?".
        std::memset(pc_segment(kSegVga), 7, 64000);
        Score = c.score;
        Wave = c.wave;
        Ships = c.ships;
        Bombs = c.bombs;
        drawstatus();
        for (int i = 0; i < 4; i++) {
            int n = (int)std::strlen(c.lines[i]);
            EXPECT_EQ(ReadScreenText(cells[i][0], cells[i][1], n, 15, 188), c.lines[i]);
            // Nothing beyond the text.
            EXPECT_EQ(pc_segment(kSegVga)[(cells[i][1] - 1) * 8 * 320 + (cells[i][0] - 1 + n) * 8], 7) << c.lines[i];
        }
        EXPECT_EQ(PrintState.opaque, 1);
    }
}

}  // namespace
