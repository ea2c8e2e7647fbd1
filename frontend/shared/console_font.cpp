// The CP437 font from the host's console fonts (PSF1 or PSF2 with a Unicode
// table, gzip-compressed). Each CP437 code is looked up by its Unicode
// character in a list of VGA-style fonts, first font first; no single one of
// them holds all 256 characters. With no font at all, every visible character
// is a solid block.
#include "frontend/shared/console_font.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr const char* kFontDir = "/usr/share/consolefonts/";
// The first has proper double-line box drawing; the others add the accented
// Latin letters it lacks.
constexpr const char* kFontFiles[] = {"FullGreek-VGA16.psf.gz", "Lat15-VGA16.psf.gz", "Uni2-VGA16.psf.gz",
                                      "Lat2-VGA16.psf.gz", "Uni1-VGA16.psf.gz"};

// Near look-alikes for characters the fonts may lack.
uint32_t substitute(uint32_t u) {
    switch (u) {
        case 0x25BA: return 0x25B6;  // pointer right -> triangle right
        case 0x25C4: return 0x25C0;
        case 0x00A0: return 0x0020;
        default: return 0;
    }
}

struct ConsoleFont {
    std::vector<uint8_t> glyphs;  // 16 bytes a glyph
    std::unordered_map<uint32_t, uint32_t> by_unicode;
};

bool read_gzip(const std::string& path, std::vector<uint8_t>& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[16384];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    const bool ok = n == 0;
    gzclose(f);
    return ok;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Decodes one UTF-8 character at p (advancing it); 0xFFFFFFFF when malformed.
uint32_t utf8_next(const uint8_t*& p, const uint8_t* end) {
    const uint8_t b = *p++;
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return 0xFFFFFFFF;
    uint32_t u = more == 0 ? b : b & (0x3F >> more);
    for (; more > 0; --more) {
        if (p >= end || (*p & 0xC0) != 0x80) return 0xFFFFFFFF;
        u = u << 6 | (*p++ & 0x3F);
    }
    return u;
}

// Loads an 8 x 16 PSF1 or PSF2 font with a Unicode table; false for anything else.
bool load_psf(const std::string& path, ConsoleFont& font) {
    std::vector<uint8_t> d;
    if (!read_gzip(path, d) || d.size() < 4) return false;
    uint32_t count, header, glyph_bytes;
    bool psf2;
    if (d[0] == 0x36 && d[1] == 0x04) {
        psf2 = false;
        if (d[3] != 16 || !(d[2] & 0x06)) return false;  // 16 lines, Unicode table present
        count = (d[2] & 1) ? 512 : 256;
        header = 4;
        glyph_bytes = 16;
    } else if (d.size() >= 32 && le32(&d[0]) == 0x864AB572) {
        psf2 = true;
        header = le32(&d[8]);
        count = le32(&d[16]);
        glyph_bytes = le32(&d[20]);
        if (!(le32(&d[12]) & 1) || glyph_bytes != 16 || le32(&d[24]) != 16 || le32(&d[28]) != 8) return false;
    } else {
        return false;
    }
    if (count > 4096 || d.size() < header + static_cast<size_t>(count) * glyph_bytes) return false;
    font.glyphs.assign(d.begin() + header, d.begin() + header + count * glyph_bytes);

    const uint8_t* p = d.data() + header + count * glyph_bytes;
    const uint8_t* end = d.data() + d.size();
    for (uint32_t g = 0; g < count && p < end; ++g) {
        bool in_sequence = false;  // multi-character sequences map nothing on their own
        while (p < end) {
            uint32_t u;
            if (psf2) {
                if (*p == 0xFF) { ++p; break; }
                if (*p == 0xFE) { ++p; in_sequence = true; continue; }
                u = utf8_next(p, end);
            } else {
                if (p + 1 >= end) { p = end; break; }
                u = p[0] | p[1] << 8;
                p += 2;
                if (u == 0xFFFF) break;
                if (u == 0xFFFE) { in_sequence = true; continue; }
            }
            if (!in_sequence && u != 0xFFFFFFFF) font.by_unicode.emplace(u, g);
        }
    }
    return true;
}

Cp437Font build_font() {
    Cp437Font f;
    std::memset(f.glyph, 0, sizeof f.glyph);
    std::vector<ConsoleFont> fonts;
    for (const char* name : kFontFiles) {
        ConsoleFont font;
        if (load_psf(std::string(kFontDir) + name, font)) fonts.push_back(std::move(font));
    }
    auto find = [&](uint32_t u, uint8_t* out) {
        for (const ConsoleFont& font : fonts) {
            auto it = font.by_unicode.find(u);
            if (it != font.by_unicode.end()) {
                std::memcpy(out, &font.glyphs[it->second * 16], 16);
                return true;
            }
        }
        return false;
    };
    int missing = 0;
    for (int c = 1; c < 256; ++c) {
        const uint32_t u = kCp437Unicode[c];
        if (find(u, f.glyph[c])) continue;
        if (const uint32_t alt = substitute(u); alt && find(alt, f.glyph[c])) continue;
        if (u != 0x0020 && u != 0x00A0) std::memset(f.glyph[c], 0xFF, 16);
        ++missing;
    }
    if (fonts.empty())
        std::fprintf(stderr, "zarvok: no console font found in %s; text is drawn as solid blocks\n", kFontDir);
    else if (missing)
        std::fprintf(stderr, "zarvok: the console fonts lack %d CP437 characters; they are drawn as blocks\n",
                     missing);
    return f;
}

}  // namespace

const Cp437Font& cp437_font() {
    static const Cp437Font f = build_font();
    return f;
}
