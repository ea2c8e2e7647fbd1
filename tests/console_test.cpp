// A host that steps the console as a libretro core or a test would: a tick at
// a time, no thread, no real time, none of the host process's environment,
// directory or exit. What it sees must be what the headless program sees.
#include "frontend/shared/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/shared/capture.h"
#include "frontend/shared/script.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Title, a game started, flown and fired through, the dumps along the way.
const char* const kScript =
    "20 dump d020.dump\n"
    "60 tap Enter\n"
    "90 dump d090.dump\n"
    "100 hold Right 40\n"
    "110 tap Space\n"
    "130 hold Up 10\n"
    "150 tap Space\n"
    "160 dump d160.dump\n"
    "200 tap Tab\n"
    "260 dump d260.dump\n";
constexpr uint32_t kTicks = 300;

class ConsoleHost : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zvk-console-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "console");
        fs::create_directories(root_ / "headless");
        fs::create_directories(root_ / "elsewhere");
        here_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(here_);
        fs::remove_all(root_);
    }
    // The PC keeps its environment and directory to itself and may start nothing.
    MachineConfig config() const {
        MachineConfig c;
        c.start_time_s = kFixedStartTimeS;
        c.echo_console = false;
        c.grants = {false, false, false};
        c.environment = {"USER=tester"};
        c.directory = (root_ / "console").string();
        return c;
    }
    fs::path root_, here_;
};

TEST_F(ConsoleHost, SteppedATickAtATimeItShowsWhatTheHeadlessProgramShows) {
    std::ofstream(root_ / "script.txt") << kScript;
    const std::string command = "cd '" + (root_ / "headless").string() + "' && env -i USER=tester '" ZARVOK_BIN
                                "' --headless --script ../script.txt --ticks " +
                                std::to_string(kTicks) + " > out.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(root_ / "headless" / "out.txt");

    // The process stands elsewhere: the PC's files still go to its own directory.
    fs::current_path(root_ / "elsewhere");
    Console console;
    console.power_on(config());
    std::vector<ScriptCommand> script;
    std::string error;
    ASSERT_TRUE(script_parse(kScript, (root_ / "console" / "script.txt").string(), script, error)) << error;
    for (ScriptCommand& c : script) {
        if (c.op == ScriptOp::Dump) c.text = (root_ / "console" / c.text).string();
        console.schedule(c);
    }
    uint32_t frames = 0, advances = 0;
    ConsoleFrame frame;
    while (console.advance(console.tick_start_ns(console.tick() + 1))) {
        ++advances;
        frames += console.take_frame(frame);
        if (console.tick() >= kTicks) console.request_quit();
    }
    EXPECT_TRUE(console.ended());
    EXPECT_EQ(console.end().status, 0);
    EXPECT_TRUE(console.end().chain.empty());
    EXPECT_GE(advances, kTicks);
    EXPECT_GT(frames, 20u);  // the title's animation and the game's frames
    for (const char* dump : {"d020.dump", "d090.dump", "d160.dump", "d260.dump"}) {
        const std::string want = read_file(root_ / "headless" / dump);
        ASSERT_FALSE(want.empty()) << dump;
        EXPECT_TRUE(want == read_file(root_ / "console" / dump)) << dump << " differs";
    }
    EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
    EXPECT_EQ(fs::current_path(), root_ / "elsewhere");
    // And the host lives on: a second power-on runs the program again.
    console.power_on(config());
    EXPECT_TRUE(console.advance(console.tick_start_ns(5)));
    EXPECT_EQ(console.tick(), 5u);
}

TEST_F(ConsoleHost, TheProgramsEndAndChainComeBackToTheHost) {
    struct Case {
        const char* chain;  // AB_CHAIN, or nullptr
        bool grant_children;
        bool chain_asked;   // the host is asked to start it
    };
    const Case cases[] = {
        {nullptr, false, false},
        {"zvk-next-program", false, false},  // not granted: the program's own failure path, then its end
        {"zvk-next-program", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain ? c.chain : "no chain");
        Console console;
        MachineConfig m = config();
        m.grants.child_processes = c.grant_children;
        if (c.chain) m.environment.push_back(std::string("AB_CHAIN=") + c.chain);
        console.power_on(m);
        ScriptCommand esc;
        esc.tick = 30;
        esc.op = ScriptOp::Tap;
        ASSERT_TRUE(script_key_by_name("Esc", &esc.key));
        console.schedule(esc);
        uint32_t advances = 0;
        while (console.advance(console.tick_start_ns(console.tick() + 1))) ASSERT_LT(++advances, 2000u);
        EXPECT_EQ(console.chain_pending(), c.chain_asked);
        if (c.chain_asked) {
            ASSERT_EQ(console.end().chain.size(), 1u);
            EXPECT_EQ(console.end().chain[0], "zvk-next-program");
            EXPECT_FALSE(console.ended());
            // The host could not start it: the program ends its own way.
            EXPECT_FALSE(console.advance(console.now_ns() + 1'000'000'000));
        }
        EXPECT_TRUE(console.ended());
        EXPECT_EQ(console.end().status, 0);
        EXPECT_TRUE(console.end().chain.empty());
        EXPECT_FALSE(console.advance(console.now_ns() + 1));  // over is over
    }
}

size_t screen_hash(uint8_t mode, const uint8_t* dac, const uint8_t* pixels, const uint8_t* cells) {
    const bool graphics = mode == kModeGraphics;
    std::string bytes(reinterpret_cast<const char*>(dac), 768);
    bytes.append(reinterpret_cast<const char*>(graphics ? pixels : cells), graphics ? 64000 : 4000);
    return std::hash<std::string>{}(bytes) ^ mode;
}

size_t machine_screen_hash() {
    return screen_hash(vga_mode(), vga_dac(), pc_segment(kSegVga), pc_segment(kSegColorText));
}

// The game draws a tick's frame a little after the tick's edge, and the
// service points (a millisecond apart) fall anywhere in the tick: a tick's
// picture, and a shot at it, are the frame drawn in that tick wherever they
// fall, as the screen is once the game waits for the next tick.
TEST_F(ConsoleHost, ATicksPictureAndItsShotAreTheFrameDrawnInIt) {
    std::vector<ScriptCommand> script;
    std::string error;
    ASSERT_TRUE(script_parse(kScript, (root_ / "console" / "script.txt").string(), script, error)) << error;
    std::erase_if(script, [](const ScriptCommand& c) { return c.op == ScriptOp::Dump; });
    std::map<uint32_t, size_t> first, drawn, pictured;
    std::vector<uint32_t> early;  // ticks whose first service point came before the frame was drawn
    for (int pass = 0; pass < 2; ++pass) {
        drawn.clear();
        Console console;
        console.power_on(config());
        console.watch_tick_ends(true);
        std::vector<ScriptCommand> commands = script;
        for (uint32_t t : early) {  // the second pass: shots where the screen was not yet the tick's
            ScriptCommand shot;
            shot.tick = t;
            shot.op = ScriptOp::Shot;
            shot.text = (root_ / "console" / ("s" + std::to_string(t) + ".png")).string();
            commands.push_back(shot);
        }
        std::stable_sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
        for (const ScriptCommand& c : commands) console.schedule(c);
        while (console.advance(console.now_ns() + 1)) {
            const uint32_t t = console.tick();
            uint32_t ended = 0;
            if (const ConsoleFrame* f = console.take_tick_end(&ended))
                pictured[ended] = screen_hash(f->mode, f->dac, f->pixels, f->cells);
            if (!first.count(t)) first[t] = machine_screen_hash();
            if (!drawn.count(t) && bios_tick_polls_idle_until_ns()) {  // the frame is done: the game waits for its tick
                drawn[t] = machine_screen_hash();
                if (pass == 1 && std::find(early.begin(), early.end(), t) != early.end()) {
                    ASSERT_TRUE(capture_shot((root_ / "console" / ("w" + std::to_string(t) + ".png")).string(), error));
                }
            }
            if (t >= kTicks) console.request_quit();
        }
        if (pass == 1) break;
        size_t compared = 0;
        for (const auto& [t, hash] : drawn) {
            if (!pictured.count(t)) continue;
            ++compared;
            EXPECT_EQ(pictured[t], hash) << "tick " << t;
            if (first[t] != hash && early.size() < 4) early.push_back(t);
        }
        EXPECT_GT(compared, kTicks / 2);
        ASSERT_FALSE(early.empty()) << "no tick began with the frame before it";
    }
    for (uint32_t t : early) {
        const std::string shot = read_file(root_ / "console" / ("s" + std::to_string(t) + ".png"));
        EXPECT_FALSE(shot.empty()) << "tick " << t;
        EXPECT_TRUE(shot == read_file(root_ / "console" / ("w" + std::to_string(t) + ".png"))) << "tick " << t;
    }
}

}  // namespace
