#include "frontend/shared/png_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host_file.h"

void png_rows(const uint32_t* pixels, int w, int h, PngFile how, std::vector<uint8_t>& out) {
    const size_t channels = how.alpha ? 4 : 3;
    out.resize(static_cast<size_t>(w) * h * channels);
    uint8_t* q = out.data();
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i, q += channels) {
        q[0] = static_cast<uint8_t>(pixels[i] >> 16);
        q[1] = static_cast<uint8_t>(pixels[i] >> 8);
        q[2] = static_cast<uint8_t>(pixels[i]);
        if (how.alpha) q[3] = static_cast<uint8_t>(pixels[i] >> 24);
    }
}

bool png_write(const std::string& path, const uint32_t* pixels, int w, int h, PngFile how, std::string& error) {
    std::vector<uint8_t> png;
    if (!png_encode(pixels, w, h, how, png)) {
        error = "cannot write '" + path + "': PNG encoding failed";
        return false;
    }
    // Written aside and renamed, so a reader never sees half a picture.
    HostWrite out;
    out.no_replace = !how.replace;
    std::string why;
    if (!host_write_begin(out, path, why)) {
        error = host_write_error(path, why);
        return false;
    }
    if (std::fwrite(png.data(), 1, png.size(), out.file) != png.size()) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        host_write_abandon(out);
        return false;
    }
    if (!host_write_commit(out, why)) {
        error = host_write_error(path, why);
        return false;
    }
    return true;
}
