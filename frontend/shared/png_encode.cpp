/*
 * Encodes a picture as PNG into a byte vector. png_rows first packs the pixels into rows, then
 * libpng compresses them and hands its output to a callback that appends to the vector.
 */
#include <png.h>

#include <csetjmp>

#include "frontend/shared/png_write.h"

namespace {

// libpng calls this with each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

}  // namespace

bool png_encode(const uint32_t* pixels, int w, int h, PngFile how, std::vector<uint8_t>& out) {
    if (w <= 0 || h <= 0) return false;
    std::vector<uint8_t> rows;
    png_rows(pixels, w, h, how, rows);
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back here, so a failure in a later call also frees both
    // structs and returns false. out may then hold part of a file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 how.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pixels per unit across and down: the screen fills a 4:3 area.
    if (how.shape_4_3)
        png_set_pHYs(png, info, static_cast<png_uint_32>(w * 3), static_cast<png_uint_32>(h * 4),
                     PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    // Rows lie back to back with equal lengths, so this covers both RGB and RGBA.
    const size_t stride = rows.size() / static_cast<size_t>(h);
    for (int y = 0; y < h; ++y) png_write_row(png, rows.data() + static_cast<size_t>(y) * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
