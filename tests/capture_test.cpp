/*
 * Checks the ways a screen leaves the program: the raw state dump, a script's PNG shot, the
 * window's picture and the F12 screenshot. Each test puts known bytes in video memory and the DAC,
 * captures them to a file in the test directory, and reads the file back, either byte by byte or
 * through libpng. The picture tests compare whole pixel arrays, so a wrong colour, size or alpha
 * shows at once.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/sdl/screenshot.h"
#include "frontend/shared/capture.h"
#include "frontend/shared/dac_colour.h"
#include "frontend/shared/png_write.h"
#include "frontend/shared/screen_picture.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "tests/test_machine.h"

namespace {

// Steps the machine 50 µs at a time and can stop a little past the start of the tick, so tests
// compare with the machine's own count and not with the number asked for.
void run_until_tick(uint32_t tick) {
    while (machine_ticks_since_start() < tick) machine_spend_ns(50000);
}

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Png {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;  // 0xFFRRGGBB
    bool has_shape = false;
    png_uint_32 shape_x = 0, shape_y = 0;
};

Png read_png(const std::string& path) {
    Png out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    // In memory B, G, R, A; read as a little-endian uint32_t that is 0xAARRGGBB, the layout of the
    // pictures compared with it.
    image.format = PNG_FORMAT_BGRA;
    out.w = static_cast<int>(image.width);
    out.h = static_cast<int>(image.height);
    out.pixels.resize(static_cast<size_t>(out.w) * out.h);
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) << path;
    // The pixel shape, from the file itself.
    FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value. The block is then
    // skipped, has_shape stays false, and the cleanup below still runs.
    if (f && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        int unit = 0;
        out.has_shape = png_get_pHYs(png, info, &out.shape_x, &out.shape_y, &unit) != 0;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (f) std::fclose(f);
    return out;
}

TEST(Capture, DumpHoldsTheDisplayStateInItsLayout) {
    start_test_machine();
    vga_set_mode(kModeGraphics);
    pc_segment(kSegVga)[321] = 0x5A;
    pc_segment(kSegColorText)[3999] = 0x17;
    pc_segment(kSegMonoText)[0] = 0x70;
    const uint8_t red[3] = {63, 1, 2};
    vga_dac_set_block(9, 1, red);
    run_until_tick(3);
    const std::string path = testing::TempDir() + "capture.dmp";
    std::string error;
    ASSERT_TRUE(capture_dump(path, error)) << error;
    const std::vector<uint8_t> d = read_all(path);
    // The signature, mode byte, 256 x 3 palette bytes, graphics, colour text, mono text and tick
    // count, in that order. The sums give the offsets used below: palette at 9, graphics at 777,
    // colour text at 64777, mono text at 68777, ticks at 72777.
    ASSERT_EQ(d.size(), 8u + 1 + 768 + 64000 + 4000 + 4000 + 4);
    ASSERT_EQ(d.size(), kDumpBytes);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 8), "ZVKDUMP1");
    EXPECT_EQ(d[8], 0x13);
    // Colour 9 starts 9 x 3 = 27 bytes into the palette.
    EXPECT_EQ(d[9 + 27], 63);
    EXPECT_EQ(d[9 + 28], 1);
    EXPECT_EQ(d[777 + 321], 0x5A);
    EXPECT_EQ(d[64777 + 3999], 0x17);
    EXPECT_EQ(d[68777], 0x70);
    const uint32_t ticks = d[72777] | d[72778] << 8 | d[72779] << 16 | static_cast<uint32_t>(d[72780]) << 24;
    EXPECT_EQ(ticks, machine_ticks_since_start());
    std::remove(path.c_str());
}

TEST(Capture, ShotIsTheScreenAsAPngOfTheModesSize) {
    start_test_machine();
    const std::string path = testing::TempDir() + "capture.png";
    struct Case {
        uint8_t mode;
        uint32_t width, height;
    };
    for (const Case c : {Case{kModeGraphics, 320, 200}, Case{kModeText, 720, 400}}) {
        vga_set_mode(c.mode);
        std::string error;
        ASSERT_TRUE(capture_shot(path, error)) << error;
        const std::vector<uint8_t> d = read_all(path);
        // Eight signature bytes, then the IHDR chunk's length and type, put the big-endian width
        // at byte 16 and the height at 20, so 24 bytes must be there.
        ASSERT_GT(d.size(), 24u);
        EXPECT_EQ(std::string(d.begin() + 1, d.begin() + 4), "PNG");
        auto be32 = [&](size_t at) { return uint32_t(d[at]) << 24 | d[at + 1] << 16 | d[at + 2] << 8 | d[at + 3]; };
        EXPECT_EQ(be32(16), c.width);
        EXPECT_EQ(be32(20), c.height);
    }
    std::string error;
    EXPECT_FALSE(capture_shot("/nonexistent-dir/x.png", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos) << error;
    std::remove(path.c_str());
}

// The window's picture, an F12 screenshot of it and a script's shot show one
// palette in the same colours, each component v as (v x 255 + 31) / 63.
TEST(Capture, WindowScreenshotAndShotAgreeOnThePalette) {
    start_test_machine();
    vga_set_mode(kModeGraphics);
    uint8_t dac[768];
    for (int i = 0; i < 256; ++i) {  // every 6-bit level in each component
        dac[i * 3] = static_cast<uint8_t>(i & 63);
        dac[i * 3 + 1] = static_cast<uint8_t>(63 - (i & 63));
        // The i / 64 keeps all 256 colours distinct: entries 0 and 64 share red 0 and green 63,
        // but their blues are 0 and (320 + 1) & 63 = 1. A mixed-up index therefore can't pass
        // unseen.
        dac[i * 3 + 2] = static_cast<uint8_t>((i * 5 + i / 64) & 63);
    }
    vga_dac_set_block(0, 256, dac);
    uint8_t* frame = pc_segment(kSegVga);
    for (int i = 0; i < 64000; ++i) frame[i] = static_cast<uint8_t>(i % 256 ^ i / 320);

    auto expected = [&](int i) {
        const uint8_t* c = &dac[frame[i] * 3];
        // Adding 31 before dividing by 63 rounds to the nearest: 32 gives 8191 / 63 = 130, where
        // plain truncation would give 129.
        auto to8 = [](uint8_t v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
        return 0xFF000000u | to8(c[0]) << 16 | to8(c[1]) << 8 | to8(c[2]);
    };
    ScreenPicture window;
    screen_picture_graphics(frame, vga_dac(), window);
    ASSERT_EQ(window.w, 320);
    ASSERT_EQ(window.h, 200);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(window.pixels[i], expected(i)) << "pixel " << i;

    const std::string shot_path = testing::TempDir() + "capture_shot.png";
    const std::string screenshot_path = testing::TempDir() + "capture_screenshot.png";
    // Writing with kScreenshotFile fails if the file exists, so one left by an earlier run has to
    // go first.
    std::remove(screenshot_path.c_str());
    std::string error;
    ASSERT_TRUE(capture_shot(shot_path, error)) << error;
    ASSERT_TRUE(png_write(screenshot_path, window.pixels.data(), window.w, window.h, kScreenshotFile, error))
        << error;
    const Png shot = read_png(shot_path), screenshot = read_png(screenshot_path);
    EXPECT_EQ(shot.w, 320);
    EXPECT_EQ(shot.h, 200);
    EXPECT_EQ(shot.pixels, window.pixels);
    EXPECT_EQ(screenshot.pixels, window.pixels);
    // Only the screenshot carries the 4:3 shape; it never replaces a file.
    EXPECT_FALSE(shot.has_shape);
    // The shape is in pixels per unit, so a larger number means a narrower pixel. The check below
    // multiplies crosswise to stay in whole numbers; x to y as 6 to 5 meets it, since 320 x 5 x 3
    // = 200 x 6 x 4 = 4800.
    EXPECT_TRUE(screenshot.has_shape);
    // 320 pixels across at 1 / shape_x each, 200 down at 1 / shape_y: 4 to 3.
    EXPECT_EQ(uint64_t{320} * screenshot.shape_y * 3, uint64_t{200} * screenshot.shape_x * 4);
    EXPECT_FALSE(png_write(screenshot_path, window.pixels.data(), window.w, window.h, kScreenshotFile, error));
    std::remove(shot_path.c_str());
    std::remove(screenshot_path.c_str());
}

// The alpha byte reaches the file only when asked for; otherwise the picture is opaque.
TEST(Capture, PngWriterKeepsAlphaOnlyWhenAsked) {
    // The first pixel has alpha 0 but a colour, which must survive both writes.
    const std::vector<uint32_t> pixels = {0x00102030, 0x80FF0000, 0xFF00FF00, 0x4000007F, 0xFFFFFFFF, 0x01ABCDEF};
    const std::string path = testing::TempDir() + "capture_alpha.png";
    std::string error;
    ASSERT_TRUE(png_write(path, pixels.data(), 3, 2, PngFile{.alpha = true}, error)) << error;
    Png png = read_png(path);
    EXPECT_EQ(png.w, 3);
    EXPECT_EQ(png.h, 2);
    EXPECT_EQ(png.pixels, pixels);
    // Goes over the file just written: unlike a screenshot, a plain PNG replaces what is there.
    ASSERT_TRUE(png_write(path, pixels.data(), 3, 2, PngFile{}, error)) << error;
    png = read_png(path);
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(png.pixels[i], pixels[i] | 0xFF000000u) << i;
    std::remove(path.c_str());
}

}  // namespace
