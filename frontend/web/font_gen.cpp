// Build tool: writes the CP437 font that text mode is drawn with as a C++
// source, so the browser edition has it built in. The glyphs come from the
// build machine's console fonts, exactly as the desktop takes them at start.
//
//   font_gen OUT.cpp      exit status 1 when no console font was found
#include <cstdio>

#include "frontend/shared/console_font.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: font_gen OUT.cpp\n");
        return 2;
    }
    const Cp437Font& font = cp437_font();
    int blocks = 0;  // characters the fonts lacked come out as solid blocks
    for (int c = 'A'; c <= 'Z'; ++c) blocks += font.glyph[c][0] == 0xFF && font.glyph[c][8] == 0xFF;
    if (blocks) {
        std::fprintf(stderr, "font_gen: no usable console font on this machine\n");
        return 1;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Made by frontend/web/font_gen.cpp from the build machine's console fonts.\n"
                 "#include \"frontend/shared/console_font.h\"\n\n"
                 "namespace {\nconst Cp437Font kFont = {{\n");
    for (int c = 0; c < 256; ++c) {
        std::fprintf(out, "    {");
        for (int y = 0; y < 16; ++y) std::fprintf(out, "%s0x%02X", y ? "," : "", font.glyph[c][y]);
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "}};\n}  // namespace\n\nconst Cp437Font& cp437_font() { return kFont; }\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
