// The metadata's screenshot: a display dump of the title screen (the program's
// own `dump`, taken by the build) drawn at the 4:3 shape the monitor showed,
// large enough for software centres.
//   zarvok_make_screenshot DUMP OUT.png WIDTH HEIGHT
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/shared/png_write.h"
#include "frontend/shared/screen_picture.h"
#include "platform/host_file.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: zarvok_make_screenshot DUMP OUT.png WIDTH HEIGHT\n");
        return 2;
    }
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    if (w < 320 || h < 200 || w > 4096 || h > 4096) {
        std::fprintf(stderr, "zarvok_make_screenshot: bad size %sx%s\n", argv[3], argv[4]);
        return 2;
    }
    // "ZVKDUMP1", the mode, the DAC, the frame buffer, then text memory we need not.
    constexpr size_t kMode = 8, kDac = 9, kFrame = 9 + 768, kNeeded = kFrame + 64000;
    std::vector<uint8_t> dump(kNeeded);
    FILE* f = host_open_read(argv[1]);
    const bool read = f && std::fread(dump.data(), 1, dump.size(), f) == dump.size();
    if (f) std::fclose(f);
    if (!read || std::string(dump.begin(), dump.begin() + 8) != "ZVKDUMP1" || dump[kMode] != 0x13) {
        std::fprintf(stderr, "zarvok_make_screenshot: %s is no dump of the graphics screen\n", argv[1]);
        return 1;
    }
    ScreenPicture screen;
    screen_picture_graphics(&dump[kFrame], &dump[kDac], screen);
    // Each output pixel shows the screen pixel under its centre.
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[static_cast<size_t>(y) * w + x] =
                screen.pixels[static_cast<size_t>((2 * y + 1) * screen.h / (2 * h)) * screen.w +
                              (2 * x + 1) * screen.w / (2 * w)];
    std::string error;
    if (!png_write(argv[2], out.data(), w, h, PngFile{}, error)) {
        std::fprintf(stderr, "zarvok_make_screenshot: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
