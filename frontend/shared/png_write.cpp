/*
 * Writes a picture to a PNG file by way of a host write that is begun, filled and then committed
 * or abandoned. Pixels are repacked one row at a time into a small buffer that libpng reads, and
 * the result takes its place only at the commit.
 */
#include "frontend/shared/png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/host_file.h"

bool png_write(const std::string& path, const uint32_t* pixels, int w, int h, PngFile how, std::string& error) {
    // Written aside and renamed, so a reader never sees half a picture.
    HostWrite out;
    out.no_replace = !how.replace;
    std::string why;
    if (!host_write_begin(out, path, why)) {
        error = host_write_error(path, why);
        return false;
    }
    FILE* f = out.file;
    // One row, reused for the whole picture. w must be above 0, since the channel count is found
    // below by dividing by it.
    std::vector<uint8_t> row(static_cast<size_t>(w) * (how.alpha ? 4 : 3));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in any libpng call below jumps back here, where the unfinished write is given up.
    // row is made before the setjmp, so it is still destroyed normally on return.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        host_write_abandon(out);
        error = "cannot write '" + path + "': PNG encoding failed";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 how.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pixels per unit across and down: the screen fills a 4:3 area.
    if (how.shape_4_3)
        png_set_pHYs(png, info, static_cast<png_uint_32>(w * 3), static_cast<png_uint_32>(h * 4),
                     PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    const size_t channels = row.size() / static_cast<size_t>(w);
    for (int y = 0; y < h; ++y) {
        const uint32_t* p = pixels + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &row[x * channels];
            // PNG wants the bytes in the order R, G, B, A: 0x80FF2010 becomes FF 20 10, then 80 if
            // alpha is kept.
            px[0] = static_cast<uint8_t>(p[x] >> 16);
            px[1] = static_cast<uint8_t>(p[x] >> 8);
            px[2] = static_cast<uint8_t>(p[x]);
            if (how.alpha) px[3] = static_cast<uint8_t>(p[x] >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Comes after png_write_end, so only a complete picture is committed. A failed commit is
    // reported like a failed begin.
    if (!host_write_commit(out, why)) {
        error = host_write_error(path, why);
        return false;
    }
    return true;
}
