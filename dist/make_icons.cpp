// Draws the program's icons from the game's own right-facing ship and palette:
// the ship on a black rounded square, as it flies over space, at each size
// asked for. Run by the build; writes DIR/NxN/apps/zarvok.png.
//   zarvok_make_icons DIR SIZE...
#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/control/ship.h"
#include "toolkit/display/vgapal.h"

namespace {

constexpr int kSamples = 8;            // per pixel each way
constexpr double kShipShare = 0.84;    // of the icon's width
constexpr double kPixelAspect = 1.2;   // the game's pixels are this much taller than wide
constexpr double kCornerShare = 0.18;  // corner radius, of the icon's size

uint8_t dac_8bit(uint8_t v) { return static_cast<uint8_t>(((v & 63) * 255 + 31) / 63); }

bool in_rounded_square(double x, double y, double size) {
    const double r = size * kCornerShare;
    const double cx = x < r ? r : x > size - r ? size - r : x;
    const double cy = y < r ? r : y > size - r ? size - r : y;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

std::vector<uint8_t> draw(int size) {
    const Sprite& ship = ShipRightSprite;
    const double sx = size * kShipShare / ship.width, sy = sx * kPixelAspect;
    const double left = (size - ship.width * sx) / 2, top = (size - ship.height * sy) / 2;
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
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
                    for (int c = 0; c < 3; ++c) sum[c] += dac_8bit(GamePalette[colour * 3 + c]);
                }
            uint8_t* out = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            for (int c = 0; c < 3; ++c) out[c] = covered ? static_cast<uint8_t>(std::lround(sum[c] / covered)) : 0;
            out[3] = static_cast<uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
        }
    return rgba;
}

bool write_png(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "zarvok_make_icons: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::fprintf(stderr, "zarvok_make_icons: PNG encoding failed for %s\n", path.c_str());
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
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
        if (!write_png((dir / "zarvok.png").string(), size, draw(size))) return 1;
    }
    return 0;
}
