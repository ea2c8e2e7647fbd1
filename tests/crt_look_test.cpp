/*
 * Checks the softening of a picture in memory by comparing pairs of results, with no stored
 * reference picture. Two noise pictures that differ in one pixel are softened to measure how far a
 * change spreads, and a softened picture brought up to date row by row is compared with one
 * softened from scratch. Both tests rest on the same reach, kCrtSoftenReachRows, and run at both
 * sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frontend/shared/crt_look.h"

namespace {

// The multiplier scatters neighbouring indexes, and the mask keeps the top byte zero. Equal
// arguments give equal pictures, so a second call can stand for the first.
std::vector<uint32_t> noise(int w, int h, uint32_t seed) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>((i + seed) * 2654435761u) & 0xFFFFFF;
    return px;
}

// Takes its own copy because crt_soften works in place; the caller's picture stays as it was.
std::vector<uint32_t> softened(std::vector<uint32_t> px, int w, int h) {
    crt_soften(px.data(), w, h);
    return px;
}

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{320, 200}, {720, 400}};

// A change to one row alters the softened picture within kCrtSoftenReachRows
// of it and nowhere else, at the picture's edges too.
TEST(CrtLook, ASoftenedRowReadsOnlyTheRowsWithinItsReach) {
    for (const Size s : kSizes)
        for (const int y : {0, 57, s.h - 1})
            for (const int x : {0, s.w / 2, s.w - 1}) {
                const std::vector<uint32_t> before = noise(s.w, s.h, 1);
                std::vector<uint32_t> after = before;
                // Flips the top bit of each colour byte, a step of 128 up or down that never
                // carries into the next byte.
                after[static_cast<size_t>(y) * s.w + x] ^= 0x808080;
                const std::vector<uint32_t> a = softened(before, s.w, s.h), b = softened(after, s.w, s.h);
                for (int row = 0; row < s.h; ++row) {
                    const auto at = a.begin() + static_cast<ptrdiff_t>(row) * s.w;
                    const bool differs = !std::equal(at, at + s.w, b.begin() + static_cast<ptrdiff_t>(row) * s.w);
                    // The changed row itself must differ. Its neighbours within the reach may or
                    // may not, so nothing is asked of them.
                    if (row == y) {
                        EXPECT_TRUE(differs) << s.w << " row " << y;
                    } else if (std::abs(row - y) > kCrtSoftenReachRows) {
                        EXPECT_FALSE(differs) << s.w << " x " << x << ": row " << row << " from a change in " << y;
                    }
                }
            }
}

// Softening only the changed rows (widened by the reach) over the last
// softened picture gives the whole picture softened anew, and leaves the
// other rows alone.
TEST(CrtLook, ChangedRowsSoftenedAloneEqualTheWholePictureSoftened) {
    // An edge row, a run, two rows apart, two far ends and no change. Row 199 is the last one only
    // at height 200; at 400 it lies inside the picture.
    const std::vector<std::vector<int>> changes = {{0}, {1, 2, 3}, {57, 120}, {0, 199}, {}};
    for (const Size s : kSizes)
        for (const std::vector<int>& rows_changed : changes) {
            const std::vector<uint32_t> old_picture = noise(s.w, s.h, 1);
            std::vector<uint32_t> picture = old_picture;
            std::vector<uint8_t> rows(static_cast<size_t>(s.h), 0);
            for (const int y : rows_changed) {
                rows[static_cast<size_t>(y)] = 1;
                for (int x = 0; x < s.w; x += 7) picture[static_cast<size_t>(y) * s.w + x] ^= 0x00FF00;
            }
            std::vector<uint32_t> soft = softened(old_picture, s.w, s.h);
            const std::vector<uint32_t> old_soft = soft;
            crt_soften_changed(picture.data(), soft.data(), s.w, s.h, rows.data());

            const std::vector<uint32_t> whole = softened(picture, s.w, s.h);
            EXPECT_EQ(soft, whole) << s.w << " x " << s.h;
            for (int y = 0; y < s.h; ++y) {
                bool near = false;
                for (const int c : rows_changed) near |= std::abs(y - c) <= kCrtSoftenReachRows;
                // The call also widens the flags in place: on return they mark each row within the
                // reach of a changed one, and no other.
                EXPECT_EQ(rows[static_cast<size_t>(y)] != 0, near) << "row " << y << " flagged";
            }
            // The rows not flagged are not made again: a stale row stays stale.
            std::vector<uint32_t> stale = old_soft;
            std::vector<uint8_t> none(static_cast<size_t>(s.h), 0);
            crt_soften_changed(picture.data(), stale.data(), s.w, s.h, none.data());
            EXPECT_EQ(stale, old_soft);
        }
}

}  // namespace
