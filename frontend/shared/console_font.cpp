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

namespace {

constexpr const char* kFontDir = "/usr/share/consolefonts/";
// The first has proper double-line box drawing; the others add the accented
// Latin letters it lacks.
constexpr const char* kFontFiles[] = {"FullGreek-VGA16.psf.gz", "Lat15-VGA16.psf.gz", "Uni2-VGA16.psf.gz",
                                      "Lat2-VGA16.psf.gz", "Uni1-VGA16.psf.gz"};

// CP437 to Unicode, with the graphic characters of the control codes.
constexpr uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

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
        const uint32_t u = kCp437[c];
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
