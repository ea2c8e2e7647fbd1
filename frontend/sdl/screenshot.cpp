#include "frontend/sdl/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

std::string screenshot_next_path(const std::string& dir, int* number) {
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
