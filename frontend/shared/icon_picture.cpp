/*
 * Draws a sprite centred on a black rounded square by supersampling. Each output pixel averages an
 * 8 by 8 grid of sample points, and each point is tested against the square, then mapped back to a
 * sprite cell and its palette colour. The share of points inside becomes the alpha.
 */
#include "frontend/shared/icon_picture.h"

#include <cmath>

#include "frontend/shared/dac_colour.h"
#include "game/control/ship.h"
#include "toolkit/display/vgapal.h"

namespace {

constexpr int kSamples = 8;            // per pixel each way
constexpr double kShipShare = 0.84;    // of the icon's width
constexpr double kPixelAspect = 1.2;   // the game's pixels are this much taller than wide
constexpr double kCornerShare = 0.18;  // corner radius, of the icon's size

// Clamps the point to the square inset by r and compares its distance from there with r, so only
// the corners are rounded. At size 100 r is 18, and a point at (50, 0) clamps to (50, 18), exactly
// 18 away, and counts as inside.
bool in_rounded_square(double x, double y, double size) {
    const double r = size * kCornerShare;
    const double cx = x < r ? r : x > size - r ? size - r : x;
    const double cy = y < r ? r : y > size - r ? size - r : y;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

}  // namespace

std::vector<uint32_t> icon_picture(int size) {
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
                    // Floor, not a plain cast: a cast would turn -0.5 into column 0 and smear the
                    // sprite's edge outward.
                    const int col = static_cast<int>(std::floor((px - left) / sx));
                    const int row = static_cast<int>(std::floor((py - top) / sy));
                    uint8_t colour = 0;  // space is black
                    if (col >= 0 && col < ship.width && row >= 0 && row < ship.height)
                        colour = ship.pixels[row * ship.width + col];
                    const uint32_t rgb = dac_pixel(&GamePalette[colour * 3]);
                    for (int c = 0; c < 3; ++c) sum[c] += (rgb >> (16 - 8 * c)) & 0xFF;
                }
            uint32_t pixel = static_cast<uint32_t>(std::lround(255.0 * covered / (kSamples * kSamples))) << 24;
            // Divided by the covered samples, not all 64, so edge colours are not darkened as well
            // as faded; with none covered the pixel stays 0.
            for (int c = 0; c < 3 && covered; ++c)
                pixel |= static_cast<uint32_t>(std::lround(sum[c] / covered)) << (16 - 8 * c);
            out[static_cast<size_t>(y) * size + x] = pixel;
        }
    return out;
}
