// Writes the program's icons (frontend/shared/icon_picture.h) at each size
// asked for. Run by the build; writes DIR/NxN/apps/zarvok.png.
//   zarvok_make_icons DIR SIZE...
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/shared/icon_picture.h"
#include "frontend/shared/png_write.h"

// Takes the sizes in turn, each checked, drawn and written before the next is read, so a bad size
// or a failed write stops the run with the earlier icons already on disk. Returns 2 for bad
// arguments and 1 for a failed write.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zarvok_make_icons DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        // atoi gives 0 for a word that is no number, so this range refuses it too.
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "zarvok_make_icons: bad size '%s'\n", argv[i]);
            return 2;
        }
        // Named from the parsed number, not the argument: "048" goes to 48x48.
        const std::string n = std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / (n + "x" + n) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string error;
        PngFile how;
        how.alpha = true;
        // The picture is a temporary that lasts until this whole call ends, so its data() stays
        // valid while png_write reads it.
        if (!png_write((dir / "zarvok.png").string(), icon_picture(size).data(), size, size, how, error)) {
            std::fprintf(stderr, "zarvok_make_icons: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
