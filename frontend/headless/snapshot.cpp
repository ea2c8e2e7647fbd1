// Screenshots (PNG of what the monitor shows) and raw display dumps.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/headless/headless.h"
#include "platform/host_file.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "frontend/shared/textmode_render.h"
#include "platform/vga.h"

namespace {

// Scales a six-bit DAC value to 0 to 255, rounding to nearest by adding half the divisor first: 63
// gives 255, and 32 gives (8160 + 31) / 63 = 130. The mask keeps the result within a byte.
uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>(((v & 63) * 255 + 31) / 63); }

bool write_png(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error) {
    // Written aside and renamed, so a reader never sees half a picture.
    HostWrite w;
    std::string why;
    if (!host_write_begin(w, path, why)) {
        error = host_write_error(path, why);
        return false;
    }
    FILE* f = w.file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // When a libpng call below fails, setjmp returns here a second time, nonzero, so failed
    // creation and errors in mid-picture share one cleanup. The null tests come first because
    // png_jmpbuf needs a live png; reassigning png or info after this point would leave their
    // values indeterminate here.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        host_write_abandon(w);
        error = "cannot write '" + path + "': PNG encoding failed";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (!host_write_commit(w, why)) {
        error = host_write_error(path, why);
        return false;
    }
    return true;
}

}  // namespace

bool headless_write_shot(const std::string& path, std::string& error) {
    if (vga_mode() == kModeGraphics) {
        std::vector<uint8_t> rgb(320 * 200 * 3);
        const uint8_t* pixels = pc_segment(kSegVga);
        const uint8_t* dac = vga_dac();
        // A pixel value picks three neighbouring DAC bytes: value 5 reads 15, 16 and 17 as red,
        // green and blue.
        for (int i = 0; i < 320 * 200; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = dac_to_8bit(dac[pixels[i] * 3 + c]);
        return write_png(path, 320, 200, rgb.data(), error);
    }
    // Blinking text is caught in its visible half, so a picture always shows it.
    std::vector<uint8_t> rgb(kTextWidthPx * kTextHeightPx * 3);
    textmode_render_machine(true, rgb.data());
    return write_png(path, kTextWidthPx, kTextHeightPx, rgb.data(), error);
}

// All sections are written whatever the mode, with no lengths or padding, so the offsets are
// fixed: mode at 8, DAC at 9, VGA memory at 777, colour text at 64777, mono text at 68777, ticks
// at 72777, 72781 bytes in all. The DAC bytes are stored unscaled.
bool headless_write_dump(const std::string& path, std::string& error) {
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
    // Low byte first on any host: 0x0123 ticks are stored as 23 01 00 00.
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(ticks >> (8 * i)));

    std::string why;
    if (!host_write_file(path, d.data(), d.size(), why)) {
        error = host_write_error(path, why);
        return false;
    }
    return true;
}
