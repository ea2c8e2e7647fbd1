/*
 * Exercises the text form of scripted keyboard, mouse and joystick input: parsing it, writing it
 * back, recording it to a file and replaying it into the emulated PC. Text goes through parse()
 * into ScriptCommand values, which are either written out again or given to the player inside a
 * ScriptFrontend. The replay tests drive that player through machine time in arrivals(), or call
 * its service() with a chosen tick and microsecond. The machine, its clock and its key buffer are
 * global, so a replay starts with start_test_machine().
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/shared/input_script.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "tests/test_machine.h"

namespace {

// Uses EXPECT because ASSERT can only return from a void function: bad text is reported with the
// parser's message, and whatever was parsed is still returned.
std::vector<ScriptCommand> parse(const std::string& text) {
    std::vector<ScriptCommand> out;
    std::string error;
    EXPECT_TRUE(script_parse(text, "s.txt", out, error)) << error;
    return out;
}

TEST(DesktopInputScript, EveryCommandWritesALineThatParsesBack) {
    const std::string text =
        "0 down A\n0 up A\n3 tap Enter\n3+1200 hold Up 5\n4+54924 type Hello, world!\n7 mouse 319 0\n7 mdown left\n"
        "8 mup right\n9 joy 0 100\n9 jdown 1\n10 jup 2\n11 shot a.png\n11 dump b.dump\n12 down Ctrl\n"
        "12 down PgDn\n12 up Slash\n13 quit\n";
    const std::vector<ScriptCommand> cmds = parse(text);
    std::string written;
    for (const ScriptCommand& c : cmds) written += script_line(c) + "\n";
    // Compared as text, so the sample has to use exactly the spelling and spacing that script_line
    // produces.
    EXPECT_EQ(written, text);
    // Keys the format has no name for cannot be written.
    ScriptCommand right_ctrl;
    right_ctrl.op = ScriptOp::KeyDown;
    // The extended flag turns 0x1D from the left Ctrl into the right one. An empty string is how
    // script_line says that it cannot write a command.
    right_ctrl.key = kKeyExtended | 0x1D;
    EXPECT_EQ(script_line(right_ctrl), "");
    EXPECT_EQ(script_key_name(0x4C), nullptr);  // keypad 5
    EXPECT_STREQ(script_key_name(kKeyExtended | 0x48), "Up");
    EXPECT_STREQ(script_key_name(0x48), nullptr);  // keypad 8 is not the grey Up
}

TEST(DesktopInputScript, RecorderWritesAScriptFile) {
    const std::string path = testing::TempDir() + "desktop_record.txt";
    {
        // The recorder is destroyed at the end of this block, before the file is read back, so the
        // checks see what it finally leaves on disk.
        ScriptRecorder r;
        std::string error;
        ASSERT_TRUE(r.open(path, {"recorded in a test", "second line"}, error)) << error;
        ScriptCommand c;
        c.tick = 21;
        c.op = ScriptOp::KeyDown;
        c.key = 0x39;
        EXPECT_TRUE(r.write(c));
        c.key = kKeyExtended | 0x38;  // right Alt: no name
        // A refused command leaves no trace: the text expected below goes straight from tick 21 to
        // tick 30.
        EXPECT_FALSE(r.write(c));
        c.tick = 30;
        c.op = ScriptOp::Quit;
        EXPECT_TRUE(r.write(c));
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "# recorded in a test\n# second line\n21 down Space\n30 quit\n");
    std::vector<ScriptCommand> back;
    std::string error;
    ASSERT_TRUE(script_load(path, back, error)) << error;
    // The two # lines are skipped on loading, which leaves two commands.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].key, 0x39);
    std::remove(path.c_str());

    ScriptRecorder bad;
    EXPECT_FALSE(bad.open(testing::TempDir() + "no/such/dir/r.txt", {}, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// --record in hostile places (the rows that need no other user; the program's other
// files have the full table in tests/hostile_files.py).
TEST(DesktopInputScript, RecorderNeverWritesThroughWhatIsNotItsFile) {
    namespace fs = std::filesystem;
    // Emptied first, because names left by an aborted run would make mkfifo and the symlink calls
    // fail.
    const fs::path dir = fs::path(testing::TempDir()) / "record_places";
    fs::remove_all(dir);
    fs::create_directories(dir / "victims");
    const fs::path victim = dir / "victims" / "victim.txt";
    auto write = [](const fs::path& p, const char* text) { std::ofstream(p) << text; };
    struct Place {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool written;  // the recording is made; otherwise it is refused with a message
    };
    const Place places[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, false},
        {"dangling symlink", [&](const fs::path& p) { fs::create_symlink(dir / "victims" / "absent", p); }, false},
        {"planted symlink", [&](const fs::path& p) { fs::create_symlink(victim, p); }, false},
        {"planted FILE.tmp link", [&](const fs::path& p) { fs::create_symlink(victim, p.string() + ".tmp"); }, true},
        {"an old recording", [&](const fs::path& p) { write(p, "1 quit\n"); }, true},
    };
    int n = 0;
    for (const Place& place : places) {
        // Written afresh for each place, so a victim damaged by one row cannot spoil the check of
        // the next.
        write(victim, "victim\n");
        const fs::path target = dir / ("rec" + std::to_string(n++) + ".txt");
        place.make(target);
        // symlink_status looks at the link itself and not at its target, so a refused symlink can
        // be told from one replaced by a regular file.
        const fs::file_type type = fs::symlink_status(target).type();
        std::string error;
        {
            ScriptRecorder r;
            EXPECT_EQ(r.open(target.string(), {"hostile"}, error), place.written) << place.name;
        }
        std::ifstream v(victim);
        std::stringstream victim_now;
        victim_now << v.rdbuf();
        EXPECT_EQ(victim_now.str(), "victim\n") << place.name;
        if (place.written) {
            EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular) << place.name;
            std::ifstream in(target);
            std::stringstream text;
            text << in.rdbuf();
            // No command was written, so an accepted recording holds just its header line.
            EXPECT_EQ(text.str(), "# hostile\n") << place.name;
        } else {
            EXPECT_EQ(fs::symlink_status(target).type(), type) << place.name << ": the place was replaced";
            EXPECT_NE(error.find("cannot write '" + target.string() + "'"), std::string::npos) << error;
        }
    }
    fs::remove_all(dir);
}

// What reaches the BIOS key buffer, and at which tick, through a front end.
struct Arrival {
    uint32_t tick;
    // Scan code in the high byte, character in the low one: 0x1E61 is the A key giving 'a'.
    uint16_t key;
    uint64_t ns;
    bool operator==(const Arrival&) const = default;
};

// Runs the machine with f attached until the given tick, in steps of 20 microseconds, which is far
// finer than a tick of about 55 ms. With read_keys it polls after each step and notes when a key
// turned up; without, the keys pile up and are drained at the end with tick and time 0.
std::vector<Arrival> arrivals(Frontend* f, uint32_t ticks, bool read_keys) {
    machine_set_frontend(f);
    std::vector<Arrival> got;
    while (machine_ticks_since_start() < ticks) {
        machine_spend_ns(20000);
        if (read_keys && bios_key_available())
            got.push_back({machine_ticks_since_start(), bios_key_read(), machine_now_ns()});
    }
    // Detached before returning, since f belongs to the caller and the machine must not keep a
    // pointer to it.
    machine_set_frontend(nullptr);
    if (!read_keys)
        while (bios_key_available()) got.push_back({0, bios_key_read(), 0});
    return got;
}

TEST(DesktopInputScript, PlayerDeliversInputByItsTickReadOrNot) {
    const std::string text = "2 tap A\n2 tap B\n5 hold LShift 2\n5 tap C\n9 type xyz\n9 down D\n11 up D\n";
    std::vector<Arrival> read_later;
    // The reading pass comes first, so its result is the reference that the unread pass is
    // compared with.
    for (const bool read_keys : {true, false}) {
        start_test_machine();
        ScriptFrontend desktop(parse(text));
        const std::vector<Arrival> got = arrivals(&desktop, 20, read_keys);
        EXPECT_TRUE(desktop.player.done());
        // Holding Shift and releasing D put nothing in the buffer; the rest gives seven keys,
        // three of them from the type command.
        ASSERT_EQ(got.size(), 7u);  // a b C x y z d
        if (!read_keys) {
            // Unread, the buffer holds the same keys in the same order.
            ASSERT_EQ(read_later.size(), got.size());
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].key, read_later[i].key);
        }
        read_later = got;
        if (read_keys) {
            EXPECT_EQ(got[0].key, 0x1E61);  // a
            EXPECT_EQ(got[0].tick, 2u);
            EXPECT_EQ(got[2].key, 0x2E43);  // C, under the held Shift
        }
    }
}

// Live input is recorded with the moment it reached the PC: a command that far
// into its tick runs at the first service point at or past it, not before.
TEST(DesktopInputScript, PlayerRunsACommandAtItsMomentIntoTheTick) {
    // The command is due at tick 2 plus 3000 us. The tick decides first and the microseconds only
    // within the same tick, so {3, 0} runs although 0 is below 3000, and {1, 54924} does not.
    const struct {
        uint32_t tick, in_tick_us;
        bool runs;
    } cases[] = {
        {1, 54924, false}, {2, 0, false}, {2, 2999, false}, {2, 3000, true}, {2, 3001, true}, {3, 0, true},
    };
    for (const auto& c : cases) {
        start_test_machine();
        // A new player for each case, because a command that has run is gone from it.
        ScriptFrontend f;
        for (const ScriptCommand& cmd : parse("2+3000 down A\n")) f.player.add(cmd);
        f.player.service(c.tick, c.in_tick_us);
        EXPECT_EQ(f.player.done(), c.runs) << "tick " << c.tick << " +" << c.in_tick_us << " us";
    }
}

TEST(DesktopInputScript, PlayerStopsAtQuit) {
    start_test_machine();
    ScriptFrontend f;
    // Both commands are due at tick 1, so the one service call below reaches the quit first and
    // must not go on to the tap.
    for (const ScriptCommand& c : parse("1 quit\n1 tap A\n")) f.player.add(c);
    bool quit_seen = false;
    machine_set_quit_hook(nullptr);
    f.player.service(1, 0);
    quit_seen = machine_quit_requested();
    EXPECT_TRUE(quit_seen);
    EXPECT_TRUE(f.player.quit_sent());
    EXPECT_FALSE(keyboard_busy());  // the tap after the quit never runs
}

}  // namespace
