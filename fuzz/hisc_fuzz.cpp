// The high-score file loader: any file loads; saving what was loaded and loading
// that again gives the same table, and saving it again the same bytes.
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "toolkit/services/hisc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string file = fuzz_start() + "/zvkhis.dat";
    std::snprintf(hisc_file_name, sizeof hisc_file_name, "%s", file.c_str());
    hisc_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write(hisc_file_name, data, size);
    hisc_load();
    hisc_save();
    const std::string first = fuzz_read(hisc_file_name);
    if (first.size() != HiscFileSize) fuzz_fail("the save is not the written form");
    std::vector<HighScoreEntry> sorted(HighScoreTable, HighScoreTable + HighScoreMax);
    const uint32_t plays = hisc_plays;

    hisc_load();
    if (std::memcmp(sorted.data(), HighScoreTable, sizeof(HighScoreEntry) * HighScoreMax) != 0)
        fuzz_fail("the reloaded table differs from the saved one");
    if (hisc_plays != plays) fuzz_fail("the reloaded play counter differs");
    hisc_save();
    if (fuzz_read(hisc_file_name) != first) fuzz_fail("a second save wrote other bytes");
    return 0;
}
