// Start-up: the trace, the machine state it leaves, the exit-time guard report,
// the new-game values and the allocation failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "game/control/game.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/vga.h"
#include "tests/test_machine.h"
#include "toolkit/display/tick.h"
#include "toolkit/display/vgapal.h"
#include "toolkit/services/hisc.h"

namespace {

std::string TracePath(const char* name) { return ::testing::TempDir() + "zvk_startup_" + name + ".out"; }

// Binary mode keeps the carriage returns and newlines that the tests compare; a file that cannot
// be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs start-up in a child with the debug console writing to a file; the
// child plants a byte in the playfield block (unless index is -1) and exits
// normally. Returns the trace.
std::string TraceOfRun(const char* name, int index, uint8_t value) {
    std::string path = TracePath(name);
    // Removed first so that a trace left by an earlier run cannot pass for this one.
    std::remove(path.c_str());
    setenv("_DEBUG", ("5," + path).c_str(), 1);
    // The child inherits _DEBUG, and the planted byte changes only the child's memory. The index
    // counts from the start of the block, so 0 is the first leading guard byte and PlayGuard the
    // first byte of PlayBuffer.
    EXPECT_EXIT(
        {
            start_test_machine();
            initonce();
            if (index >= 0) PlayBuffer[index - PlayGuard] = value;
            dos_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("_DEBUG");
    return ReadFile(path);
}

TEST(Startup, TraceLinesInOrderAndACleanGuardReport) {
    std::string trace = TraceOfRun("clean", -1, 0);
    // The match holds iterators into trace, so that string must outlive it unchanged.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(trace, m,
                                  std::regex("ZVK\\.EXE\nNUMWAVES = 16\nfree memory after initonce: "
                                             "([0-9]+)\n\rGuard: checked\n$")))
        << trace;
    // The tables, the particles and the playfield block have been taken from the heap.
    unsigned long left = std::stoul(m[1]);
    // With a block of 41344 bytes the upper bound is 460800 - 41344 - 10000 - 6000 = 403456.
    EXPECT_LT(left, 460800ul - PlayBlockSize - 10000 - 6000);
    EXPECT_GT(left, 300000ul);
}

// A trailing guard byte is reported by index and value, the value sign-extended to 16 bits: 200
// becomes -56 and prints as 65480, while 127 stays 127. The leading one shows its index alone.
// Index 41343 is the last byte of the block.
TEST(Startup, GuardReportNamesEachOverrun) {
    struct Case {
        const char* name;
        int index;
        uint8_t value;
        const char* report;
    } cases[] = {
        {"trailing7", 41100, 7, "\rGuard:\n41100,7\a\a\ntotal of 1 overruns!"},
        {"trailing200", 41100, 200, "\rGuard:\n41100,65480\a\a\ntotal of 1 overruns!"},
        {"leading", 5, 1, "\rGuard:5,\a\a\ntotal of 1 overruns!"},
        {"lastbyte", 41343, 127, "\rGuard:\n41343,127\a\a\ntotal of 1 overruns!"},
    };
    for (const Case& c : cases) {
        std::string trace = TraceOfRun(c.name, c.index, c.value);
        // Comparing from here to the end skips the free-memory figure and also proves that nothing
        // follows the report.
        size_t at = trace.find("\rGuard:");
        ASSERT_NE(at, std::string::npos) << c.name;
        EXPECT_EQ(trace.substr(at), c.report) << c.name;
    }
}

TEST(Startup, InitonceSetsUpTheMachine) {
    start_test_machine();
    initonce();
    EXPECT_EQ(vga_mode(), kModeGraphics);
    EXPECT_EQ(0, std::memcmp(vga_dac(), GamePalette, 768));
    EXPECT_EQ(0, std::memcmp(CurrentPalette, GamePalette, 768));
    EXPECT_STREQ(hisc_file_name, "zvkhis.dat");
    EXPECT_EQ(IdleHook, &noisetick);
    for (ObjectRecord* table : {StarTable, LaserTable, AlienTable, HumanTable, ShotTable, PopupTable})
        EXPECT_NE(table, nullptr);
    ASSERT_NE(ParticleTable, nullptr);
    // The loop covers the guards on both sides as well as the playfield.
    for (int i = 0; i < PlayBlockSize; i++) ASSERT_EQ(PlayBuffer[i - PlayGuard], 0) << i;

    // Seeded from the calendar clock, which is still in the same second.
    int first = dos_rand();
    // The numbers match only if nothing is drawn between the seeding in initonce and the draw
    // above, since one extra draw would shift the sequence.
    dos_srand((uint32_t)dos_time());
    EXPECT_EQ(first, dos_rand());
}

// Each field first gets a value other than the expected one, so a field that initgame left alone
// would show.
TEST(Startup, EveryGameStartsFromTheSameValues) {
    Score = 1234;
    Ships = 0;
    Bombs = 9;
    NextBonus = 30000;
    BonusStep = 1;
    WaveActive = 1;
    Wave = 7;
    ShipDying = 5;
    HumanCount = 6;
    GameOver = 1;
    initgame();
    EXPECT_EQ(Score, 0);
    EXPECT_EQ(Ships, 4);
    EXPECT_EQ(Bombs, 4);
    EXPECT_EQ(NextBonus, 10000);
    EXPECT_EQ(BonusStep, 10000);
    EXPECT_EQ(WaveActive, 0);
    EXPECT_EQ(Wave, 0);
    EXPECT_EQ(ShipDying, 0);
    EXPECT_EQ(HumanCount, 1);
    EXPECT_EQ(GameOver, 0);
}

// The hook receives only a byte count, so the size to refuse reaches it through this global.
// FailOne returns true to let a request through and false to fail it.
uint32_t FailSize;
bool FailOne(uint32_t bytes) { return bytes != FailSize; }

TEST(Startup, AllocationFailuresEndWithNoMem) {
    struct Case {
        uint32_t bytes;
        const char* output;
    } cases[] = {
        {150 * 24, "no mem.*clue:'some object table\\(s\\)'"},
        {50 * 24, "no mem.*clue:'some object table\\(s\\)'"},
        {PlayBlockSize, "\\[[0-9]+\\].*no mem.*clue:'gbl_buffer'.*clue:41344"},
        {1000 * 10, "no mem"},
    };
    for (const Case& c : cases) {
        // Set before the child starts, so the child sees it. The size must equal a request made by
        // initonce exactly; if none matched, nothing would be refused and the expected exit with
        // code 10 would not come.
        FailSize = c.bytes;
        EXPECT_EXIT(
            {
                start_test_machine();
                bios_key_store(0x1C0D);   // the key the play-buffer message waits for
                heap_set_fail_hook(FailOne);
                initonce();
            },
            ::testing::ExitedWithCode(10), c.output)
            << c.bytes;
    }
}

}  // namespace
