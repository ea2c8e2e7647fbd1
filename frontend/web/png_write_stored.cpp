// PNG files without a compressor (the browser edition has no libpng): the
// image data goes in stored deflate blocks. Larger files, same pixels.
#include "frontend/shared/png_write.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host_file.h"

namespace {

uint32_t crc32(const uint8_t* p, size_t n) {
    static uint32_t table[256];
    // Entry 0 is 0 even in a filled table, so entry 1 is the one that tells whether the table has
    // been built.
    if (!table[1])
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32be(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put32be(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because a chunk's CRC covers its type and data but not
    // its length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

bool png_write(const std::string& path, const uint32_t* pixels, int w, int h, PngFile how, std::string& error) {
    std::vector<uint8_t> raw;  // each row: filter type 0, then the pixels
    raw.reserve(static_cast<size_t>(w * 3 + 1) * h);
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
            // The top byte of the pixel is dropped: 0x00112233 goes out as 11 22 33.
            raw.insert(raw.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // Adler-32 of the uncompressed rows, which ends the zlib stream. Reducing both sums at every
    // byte keeps them far from overflow.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length has 16 bits, so the rows are cut at 65535 bytes. A 640 x 480 picture
    // makes 1921 * 480 = 922080 bytes: 14 full blocks and a last one of 4590, the only one with
    // the final flag.
    for (size_t pos = 0; pos < raw.size();) {
        const size_t n = std::min<size_t>(raw.size() - pos, 65535);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        // The length goes low byte first, then its complement: 4590 is 0x11EE, written EE 11 11
        // EE.
        z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                           static_cast<uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    // Unlike the block lengths, this checksum goes high byte first.
    put32be(z, b << 16 | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32be(ihdr, static_cast<uint32_t>(w));
    put32be(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
    chunk(png, "IHDR", ihdr);
    // For 320 x 200 this gives 960 across and 800 down, so a pixel is 5/6 as wide as it is tall
    // and the picture shows as 266.7 x 200, which is 4:3. The unit byte 0 means that only the
    // ratio counts. The chunk has to come before IDAT.
    if (how.shape_4_3) {  // pixels per unit across and down: the screen fills a 4:3 area
        std::vector<uint8_t> phys;
        put32be(phys, static_cast<uint32_t>(w * 3));
        put32be(phys, static_cast<uint32_t>(h * 4));
        phys.push_back(0);
        chunk(png, "pHYs", phys);
    }
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});

    HostWrite out;
    out.no_replace = !how.replace;
    std::string why;
    if (!host_write_begin(out, path, why)) {
        error = host_write_error(path, why);
        return false;
    }
    if (std::fwrite(png.data(), 1, png.size(), out.file) != png.size()) {
        host_write_abandon(out);
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Success is reported only once the commit has gone through, not after the write.
    if (!host_write_commit(out, why)) {
        error = host_write_error(path, why);
        return false;
    }
    return true;
}
