/*
 * Saves the machine's present screen state, as a PNG of the composed picture or as a raw dump. The
 * dump is built whole in memory first, then written in one call.
 */
#include "frontend/shared/capture.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "frontend/shared/png_write.h"
#include "frontend/shared/screen_picture.h"
#include "platform/host_file.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"

bool capture_shot(const std::string& path, std::string& error) {
    ScreenPicture picture;
    screen_picture_machine(picture);
    return png_write(path, picture.pixels.data(), picture.w, picture.h, PngFile{}, error);
}

std::vector<uint8_t> capture_dump_bytes() {
    // The order and lengths of these inserts have to match the kDump...At offsets: 8 + 1 + 768 +
    // 64000 + 4000 + 4000 + 4 = 72781 bytes, which is kDumpBytes.
    std::vector<uint8_t> d;
    d.reserve(kDumpBytes);
    const char* magic = "ZVKDUMP1";
    d.insert(d.end(), magic, magic + 8);
    d.push_back(vga_mode());
    d.insert(d.end(), vga_dac(), vga_dac() + 768);
    const uint8_t* vram = pc_segment(kSegVga);
    d.insert(d.end(), vram, vram + 64000);
    const uint8_t* colour = pc_segment(kSegColorText);
    d.insert(d.end(), colour, colour + 4000);
    const uint8_t* mono = pc_segment(kSegMonoText);
    d.insert(d.end(), mono, mono + 4000);
    const uint32_t ticks = machine_ticks_since_start();
    // Low byte first on any host: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(ticks >> (8 * i)));
    return d;
}

bool capture_dump(const std::string& path, std::string& error) {
    const std::vector<uint8_t> d = capture_dump_bytes();
    std::string why;
    if (!host_write_file(path, d.data(), d.size(), why)) {
        error = host_write_error(path, why);
        return false;
    }
    return true;
}
