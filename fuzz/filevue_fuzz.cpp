// The help file loader and the viewer, driven through the viewer's keys.
// Input: one byte of key count k, one of window width, one of height, then k key
// bytes, then the file. A key byte picks one of the viewer's keys (low four bits);
// bit 7 makes it arrive while a page is being drawn. When the keys run out, Esc.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "toolkit/display/kbd.h"
#include "toolkit/services/filevue.h"

namespace {

const uint16_t kKeys[16] = {13, 27, 32, KEY_F1, KEY_F10, KEY_UP, KEY_DOWN, KEY_PGUP, KEY_PGDN, KEY_END, KEY_HOME,
                            KEY_LEFT, KEY_RIGHT, KEY_CTRL_LEFT, KEY_CTRL_RIGHT, 'x'};
const uint8_t* g_keys;
size_t g_key_count, g_next;
bool g_arrived;
std::string g_file;

int16_t key_ready() {
    return g_next >= g_key_count || g_arrived || (g_keys[g_next] & 0x80) ? 1 : 0;
}
uint16_t read_key() {
    g_arrived = false;
    return g_next < g_key_count ? kKeys[g_keys[g_next++] & 15] : 27;
}
void wait_hook() { g_arrived = true; }

// What the loader built: lines without their ends, the longest one counted right.
void check_lines() {
    int16_t longest = 0;
    for (int16_t i = 0; i < fv_lines; i++) {
        const size_t n = std::strlen(fv_textstrs[i]);
        if (n > 255 || std::strpbrk(fv_textstrs[i], "\r\n")) fuzz_fail("a stored line is too long or keeps its end");
        if ((int16_t)n > longest) longest = (int16_t)n;
    }
    if (longest != fv_longest) fuzz_fail("the longest line is counted wrong");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_file = fuzz_start() + "/help.txt";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t keys = data[0] % 64;
    if (size < 3 + keys) return 0;
    const int16_t width = (int16_t)(1 + data[1] + (data[1] > 200 ? 200 : 0));  // up to 456: above 256 is cut
    const int16_t height = (int16_t)(1 + data[2] % 40);
    g_keys = data + 3;
    g_key_count = keys;
    g_next = 0;
    g_arrived = false;
    fuzz_write(g_file, data + 3 + keys, size - 3 - keys);
    filevue(g_file.c_str(), width, height, read_key, key_ready, nullptr, nullptr, check_lines, nullptr, wait_hook);
    if (fv_textstrs || fv_lines) fuzz_fail("the viewer kept its lines");
    return 0;
}
