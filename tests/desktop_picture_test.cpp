#include <gtest/gtest.h>

#include <vector>

#include "frontend/shared/picture_geometry.h"

namespace {

TEST(DesktopPicture, PictureIsTheLargest4By3RectangleCentred) {
    struct Case {
        int out_w, out_h, src_w, src_h;
        bool exact;
        PictureRect want;
    };
    const Case cases[] = {
        {960, 720, 320, 200, false, {0, 0, 960, 720}},
        {1200, 600, 320, 200, false, {200, 0, 800, 600}},   // wide: borders left and right
        {800, 1000, 320, 200, false, {0, 200, 800, 600}},   // tall: borders above and below
        {1920, 1080, 720, 400, false, {240, 0, 1440, 1080}},  // text mode keeps 4:3 too
        {1001, 750, 320, 200, false, {0, 0, 1000, 750}},    // rounded to the nearest pixel
        {960, 720, 320, 200, true, {0, 60, 960, 600}},      // whole multiples, square pixels
        {1919, 1200, 320, 200, true, {159, 100, 1600, 1000}},
        {960, 720, 720, 400, true, {120, 160, 720, 400}},
        {300, 150, 320, 200, true, {-10, -25, 320, 200}},   // never below 1 x
    };
    for (const Case& c : cases) {
        const PictureRect r = picture_rect(c.out_w, c.out_h, c.src_w, c.src_h, c.exact);
        EXPECT_EQ(r, c.want) << c.out_w << "x" << c.out_h << " of " << c.src_w << "x" << c.src_h
                             << (c.exact ? " exact" : "") << ": got " << r.x << "," << r.y << " " << r.w << "x"
                             << r.h;
    }
}

TEST(DesktopPicture, PointerMapsThroughTheLetterboxAndClamps) {
    const PictureRect r{200, 0, 800, 600};  // 1200 x 600 window
    struct Case {
        double px, py;
        int x, y;
    };
    const Case cases[] = {
        {200, 0, 0, 0},       {999.9, 599.9, 319, 199}, {600, 300, 160, 100},
        {202.4, 2.9, 0, 0},   {202.5, 3.0, 1, 1},       // 2.5 window pixels a screen pixel across, 3 down
        {10, 300, 0, 100},    {1190, -40, 319, 0},      {700, 900, 200, 199},
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        picture_pointer(r, c.px, c.py, &x, &y);
        EXPECT_EQ(x, c.x) << c.px;
        EXPECT_EQ(y, c.y) << c.py;
    }
}

TEST(DesktopPicture, DefaultWindowIs960By720WhenItFits) {
    EXPECT_EQ(picture_default_scale(1920, 1040), 3);
    EXPECT_EQ(picture_default_scale(1280, 984), 3);
    EXPECT_EQ(picture_default_scale(1366, 728), 2);  // 720 rows and the window's frame do not fit
    EXPECT_EQ(picture_default_scale(800, 500), 1);
    EXPECT_EQ(picture_default_scale(300, 200), 1);
}

TEST(DesktopPicture, SharpScaleBlendsOnlyWhereScreenPixelsMeet) {
    // Whole multiples: every output pixel is one screen pixel.
    for (const SharpScaler::Tap& t : picture_sharp_axis(320, 960)) EXPECT_EQ(t.w1, 0u);
    const std::vector<SharpScaler::Tap> exact = picture_sharp_axis(200, 600);
    for (int i = 0; i < 600; ++i) EXPECT_EQ(exact[i].i0, i / 3) << i;

    // 200 rows to 720 (3.6 each), prescaled by 4 to 800 then down: most rows
    // are pure, a blended one lies only between two neighbours, and the rows
    // go down the screen in order.
    const std::vector<SharpScaler::Tap> rows = picture_sharp_axis(200, 720);
    ASSERT_EQ(rows.size(), 720u);
    int blended = 0;
    for (int i = 0; i < 720; ++i) {
        const SharpScaler::Tap& t = rows[i];
        if (t.w1) {
            ++blended;
            EXPECT_EQ(t.i1, t.i0 + 1) << i;
            EXPECT_LT(t.w1, 256u) << i;
        }
        EXPECT_NEAR(t.i0, i / 3.6, 1.0) << i;
        if (i) {
            EXPECT_GE(t.i0, rows[i - 1].i0) << i;
        }
    }
    EXPECT_GT(blended, 0);
    EXPECT_LE(blended, 200);  // at most one per boundary
    EXPECT_EQ(rows.front().i0, 0);
    EXPECT_EQ(rows.back().i0, 199);
    EXPECT_EQ(picture_prescale(200, 720), 4);
    EXPECT_EQ(picture_prescale(320, 960), 3);
    EXPECT_EQ(picture_prescale(720, 500), 1);
}

TEST(DesktopPicture, ScalerKeepsColoursAndBlendsAtEdges) {
    // Two screen pixels, black and white, scaled 2 -> 5 across and 1 -> 3 down.
    const uint32_t src[2] = {0x000000, 0xFFFFFF};
    SharpScaler s;
    s.configure(2, 1, 5, 3);
    std::vector<uint32_t> out(5 * 3 + 1, 0x12345678);
    s.scale(src, out.data(), 5);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(out[y * 5 + 0] & 0xFFFFFF, 0x000000u);
        EXPECT_EQ(out[y * 5 + 1] & 0xFFFFFF, 0x000000u);
        const uint32_t mid = out[y * 5 + 2] & 0xFFFFFF;  // where the two meet: grey, all channels alike
        EXPECT_GT(mid & 0xFF, 0x20u);
        EXPECT_LT(mid & 0xFF, 0xE0u);
        EXPECT_EQ(mid, (mid & 0xFF) * 0x010101u);
        EXPECT_EQ(out[y * 5 + 3] & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(out[y * 5 + 4] & 0xFFFFFF, 0xFFFFFFu);
    }
    EXPECT_EQ(out[15], 0x12345678u);  // nothing past the last row
    // A pitch wider than the picture leaves the gap alone.
    std::vector<uint32_t> wide(8 * 3, 0xABCDEF);
    s.scale(src, wide.data(), 8);
    EXPECT_EQ(wide[5], 0xABCDEFu);
    EXPECT_EQ(wide[8 + 4] & 0xFFFFFF, 0xFFFFFFu);
}

// Each output pixel, worked out on its own from the two axes' taps: across
// within the two source rows, then down between them, 8 bits a channel.
TEST(DesktopPicture, ScaledPixelsFollowTheTapsAtEverySize) {
    auto mix = [](uint32_t a, uint32_t b, uint32_t w) {
        uint32_t out = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((((a >> shift) & 0xFF) * (256 - w) + ((b >> shift) & 0xFF) * w) >> 8) << shift;
        return out;
    };
    const int sizes[][4] = {{320, 200, 640, 480}, {320, 200, 960, 720}, {320, 200, 1280, 960},
                            {320, 200, 700, 525}, {720, 400, 960, 720}, {320, 200, 321, 201}};
    for (const auto& z : sizes) {
        const int sw = z[0], sh = z[1], dw = z[2], dh = z[3];
        std::vector<uint32_t> src(static_cast<size_t>(sw) * sh);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);  // alpha too
        SharpScaler s;
        s.configure(sw, sh, dw, dh);
        std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
        s.scale(src.data(), out.data(), dw);
        int wrong = 0;
        for (int y = 0; y < dh; ++y) {
            const SharpScaler::Tap& r = s.rows()[static_cast<size_t>(y)];
            for (int x = 0; x < dw; ++x) {
                const SharpScaler::Tap& c = s.columns()[static_cast<size_t>(x)];
                auto across = [&](int row) {
                    const uint32_t* p = &src[static_cast<size_t>(row) * sw];
                    return mix(p[c.i0], p[c.i1], c.w1);
                };
                wrong += out[static_cast<size_t>(y) * dw + x] != mix(across(r.i0), across(r.i1), r.w1);
            }
        }
        EXPECT_EQ(wrong, 0) << sw << "x" << sh << " to " << dw << "x" << dh;
    }
}

TEST(DesktopPicture, ChangedRowsRedrawOnlyTheRowsThatShowThem) {
    std::vector<uint32_t> src(320 * 200);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    SharpScaler s;
    s.configure(320, 200, 960, 720);
    std::vector<uint32_t> out(960 * 720, 0);
    s.scale(src.data(), out.data(), 960);

    src[50 * 320 + 7] ^= 0x808080;   // rows 50 and 51 change
    src[51 * 320 + 300] ^= 0x404040;
    std::vector<uint8_t> changed(200, 0), redrawn;
    changed[50] = changed[51] = 1;
    s.scale_changed(src.data(), changed.data(), out.data(), 960, redrawn);

    std::vector<uint32_t> whole(960 * 720, 0);
    SharpScaler fresh;
    fresh.configure(320, 200, 960, 720);
    fresh.scale(src.data(), whole.data(), 960);
    EXPECT_EQ(out, whole);
    ASSERT_EQ(redrawn.size(), 720u);
    int rows = 0;
    for (int y = 0; y < 720; ++y) {
        const SharpScaler::Tap& t = s.rows()[y];
        const bool shows = t.i0 == 50 || t.i0 == 51 || (t.w1 && (t.i1 == 50 || t.i1 == 51));
        EXPECT_EQ(redrawn[y] != 0, shows) << "row " << y;
        rows += redrawn[y];
    }
    EXPECT_GE(rows, 7);   // two screen rows of 3.6 output rows each, and their edges
    EXPECT_LE(rows, 10);
}

}  // namespace
