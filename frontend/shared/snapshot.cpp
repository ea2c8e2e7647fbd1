// Screenshots and raw display dumps.
#include "frontend/shared/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/shared/png_write.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "frontend/shared/textmode_render.h"
#include "platform/vga.h"

namespace {

// Only the low six bits of a DAC entry count. Adding 31 before the division rounds to nearest, so
// 0 gives 0, 32 gives 130 and 63 gives exactly 255.
uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>(((v & 63) * 255 + 31) / 63); }

}  // namespace

bool snapshot_write_shot(const std::string& path, std::string& error) {
    if (vga_mode() == kModeGraphics) {
        std::vector<uint8_t> rgb(320 * 200 * 3);
        const uint8_t* pixels = pc_segment(kSegVga);
        const uint8_t* dac = vga_dac();
        // Each frame buffer byte picks one of 256 colours, stored as three consecutive DAC bytes,
        // so pixel value 5 reads entries 15 to 17.
        for (int i = 0; i < 320 * 200; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = dac_to_8bit(dac[pixels[i] * 3 + c]);
        return png_write_rgb(path, 320, 200, rgb.data(), error);
    }
    // Blinking text is caught in its visible half, so a picture always shows it.
    std::vector<uint8_t> rgb(kTextWidthPx * kTextHeightPx * 3);
    textmode_render_machine(true, rgb.data());
    return png_write_rgb(path, kTextWidthPx, kTextHeightPx, rgb.data(), error);
}

// The fields have fixed sizes and no separators, so a reader finds them by offset: mode at 8, DAC
// at 9, frame buffer at 777, colour text at 64777, mono text at 68777, ticks at 72777, 72781 bytes
// in all. Both text screens and the frame buffer are written whatever the mode, which keeps these
// offsets constant.
std::vector<uint8_t> snapshot_dump_bytes() {
    std::vector<uint8_t> d;
    d.reserve(8 + 1 + 768 + 64000 + 4000 + 4000 + 4);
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
    // Lowest byte first, whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(ticks >> (8 * i)));
    return d;
}

bool snapshot_write_dump(const std::string& path, std::string& error) {
    const std::vector<uint8_t> d = snapshot_dump_bytes();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool ok = std::fwrite(d.data(), 1, d.size(), f) == d.size();
    // fclose flushes buffered bytes, so a full disk may show only here. It stands first in the
    // condition so that the file is closed even after a short write.
    if (std::fclose(f) != 0 || !ok) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}
