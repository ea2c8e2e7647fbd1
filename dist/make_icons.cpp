// Draws the program's icons from the game's own right-facing ship and palette:
// the ship on a black rounded square, as it flies over space, at each size
// asked for. Run by the build; writes DIR/NxN/apps/zarvok.png.
//   zarvok_make_icons DIR SIZE...
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/shared/dac_colour.h"
#include "frontend/shared/png_write.h"
#include "game/control/ship.h"
#include "toolkit/display/vgapal.h"

namespace {

constexpr int kSamples = 8;            // per pixel each way
constexpr double kShipShare = 0.84;    // of the icon's width
constexpr double kPixelAspect = 1.2;   // the game's pixels are this much taller than wide
constexpr double kCornerShare = 0.18;  // corner radius, of the icon's size

bool in_rounded_square(double x, double y, double size) {
    const double r = size * kCornerShare;
    const double cx = x < r ? r : x > size - r ? size - r : x;
    const double cy = y < r ? r : y > size - r ? size - r : y;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// 0xAARRGGBB pixels: each the mean of its samples, its opacity their share inside the square.
std::vector<uint32_t> draw(int size) {
    const Sprite& ship = ShipRightSprite;
    const double sx = size * kShipShare / ship.width, sy = sx * kPixelAspect;
    const double left = (size - ship.width * sx) / 2, top = (size - ship.height * sy) / 2;
    std::vector<uint32_t> out(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0};
            int covered = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i) {
                    const double px = x + (i + 0.5) / kSamples, py = y + (j + 0.5) / kSamples;
                    if (!in_rounded_square(px, py, size)) continue;
                    ++covered;
                    const int col = static_cast<int>(std::floor((px - left) / sx));
                    const int row = static_cast<int>(std::floor((py - top) / sy));
                    uint8_t colour = 0;  // space is black
                    if (col >= 0 && col < ship.width && row >= 0 && row < ship.height)
                        colour = ship.pixels[row * ship.width + col];
                    const uint32_t rgb = dac_pixel(&GamePalette[colour * 3]);
                    for (int c = 0; c < 3; ++c) sum[c] += (rgb >> (16 - 8 * c)) & 0xFF;
                }
            uint32_t pixel = static_cast<uint32_t>(std::lround(255.0 * covered / (kSamples * kSamples))) << 24;
            for (int c = 0; c < 3 && covered; ++c)
                pixel |= static_cast<uint32_t>(std::lround(sum[c] / covered)) << (16 - 8 * c);
            out[static_cast<size_t>(y) * size + x] = pixel;
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zarvok_make_icons DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "zarvok_make_icons: bad size '%s'\n", argv[i]);
            return 2;
        }
        const std::string n = std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / (n + "x" + n) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string error;
        PngFile how;
        how.alpha = true;
        if (!png_write((dir / "zarvok.png").string(), draw(size).data(), size, size, how, error)) {
            std::fprintf(stderr, "zarvok_make_icons: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
