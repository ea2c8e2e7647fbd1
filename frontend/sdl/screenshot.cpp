/*
 * Writes the picture the window already holds to a PNG under the first free numbered name, either
 * at its own size or scaled to the window's rectangle. The caller keeps the number between calls,
 * so names already handed out are not tried again.
 */
#include "frontend/sdl/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "frontend/shared/crt_look.h"
#include "frontend/shared/data_dir.h"

std::string screenshot_next_path(const std::string& dir, int* number) {
    // With *number at 5 and zarvok-005.png taken, 6 is returned and *number becomes 7. A name that
    // cannot be checked is passed over like a taken one.
    for (int n = std::max(1, *number); n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "zarvok-%03d.png", n);
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (!std::filesystem::exists(p, ec) && !ec) {
            *number = n + 1;
            return p.string();
        }
    }
    return {};
}

void screenshot_save(const ShownPicture& shown, bool as_shown, int* number) {
    if (!shown.picture || shown.picture->pixels.empty()) return;
    const std::string dir = screenshot_dir();
    const std::string path = screenshot_next_path(dir, number);
    // The window's own pictures, not made again from the screen.
    const uint32_t* picture = shown.picture->pixels.data();
    int w = shown.picture->w, h = shown.picture->h;
    PngFile how = kScreenshotFile;
    std::vector<uint32_t> scaled;
    const PictureRect& r = shown.rect;
    if (as_shown && r.w > 0 && r.h > 0) {
        SharpScaler scaler;
        scaler.configure(w, h, r.w, r.h);
        scaled.resize(static_cast<size_t>(r.w) * r.h);
        scaler.scale(shown.softened ? shown.softened : picture, scaled.data(), r.w);
        // The mask is configured for the scaled size, so it goes on after scaling; the softening
        // was done before, at the picture's size.
        if (shown.softened) {
            CrtMask mask;
            mask.configure(r.w, r.h, w, h);
            for (int y = 0; y < r.h; ++y) mask.apply_row(scaled.data() + static_cast<size_t>(y) * r.w, y);
        }
        picture = scaled.data();
        w = r.w;
        h = r.h;
        how.shape_4_3 = false;  // already drawn at its shape
    }
    std::string err;
    if (path.empty()) {
        std::fprintf(stderr, "zarvok: no free screenshot name left in %s\n", dir.c_str());
    } else if (!png_write(path, picture, w, h, how, err)) {
        std::fprintf(stderr, "zarvok: %s\n", err.c_str());
    } else {
        std::printf("zarvok: saved %s\n", path.c_str());
        std::fflush(stdout);
    }
}
