// The program reset: a second power-on in the same process plays exactly as the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/control/game.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "tests/test_machine.h"

namespace {

struct Played {
    std::string trace;
    uint32_t heap_left;
    uint64_t now_ns;
    int32_t score;
    uint16_t wave, ships, bombs;
    std::vector<uint8_t> screen;
};

// Start-up, then a game with thrust and fire held until it ends or 600 frames pass.
Played play(const std::string& trace_path) {
    std::remove(trace_path.c_str());
    setenv("_DEBUG", ("5," + trace_path).c_str(), 1);
    start_test_machine();
    initonce();
    setupscreen();
    initgame();
    startgame();
    keyboard_key(0x4D, true);  // Right
    for (int frame = 0; frame < 600; frame++) {
        keyboard_key(0x39, frame % 4 < 2);  // Space, pressed every fourth frame
        if (gameframe() != 0) break;
    }
    Played r;
    r.heap_left = dos_farcoreleft();
    r.now_ns = machine_now_ns();
    r.score = Score;
    r.wave = Wave;
    r.ships = Ships;
    r.bombs = Bombs;
    const uint8_t* vga = pc_segment(kSegVga);
    r.screen.assign(vga, vga + 64000);
    start_test_machine();  // closes the trace file
    std::ifstream in(trace_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    r.trace = text.str();
    std::remove(trace_path.c_str());
    return r;
}

TEST(ProgramReset, ASecondPowerOnPlaysLikeTheFirst) {
    const std::string path = ::testing::TempDir() + "zvk_reset_trace.out";
    const Played first = play(path);
    const Played second = play(path);
    ASSERT_NE(first.trace.find("ZVK.EXE\n"), std::string::npos) << first.trace;
    EXPECT_GT(first.score, 0);  // the run did something worth comparing
    EXPECT_EQ(second.trace, first.trace);
    EXPECT_EQ(second.heap_left, first.heap_left);
    EXPECT_EQ(second.now_ns, first.now_ns);
    EXPECT_EQ(second.score, first.score);
    EXPECT_EQ(second.wave, first.wave);
    EXPECT_EQ(second.ships, first.ships);
    EXPECT_EQ(second.bombs, first.bombs);
    EXPECT_TRUE(second.screen == first.screen);
}

}  // namespace
