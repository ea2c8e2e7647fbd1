// Shift+F12's clip: the stretch it covers, the render's command line, the
// game's files as first read, and the sessions it refuses to render.
#include "frontend/sdl/instant_replay.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_file.h"
#include "platform/terminal.h"
#include "tests/test_machine.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Opens a file as the game does, and reads it all.
std::string game_read(const std::string& path) {
    FILE* f = host_open_read(path.c_str());
    if (!f) return "(none)";
    std::string text;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

// A session in a data directory of its own, the current one while it lasts.
class InstantReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        old_ = fs::current_path();
        char name[] = "/tmp/zvk-replay-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path old_, dir_;
};

}  // namespace

TEST(InstantReplaySpan, TheLastSecondsUpToTheTicksEdgeNoEarlierThanPowerOn) {
    struct {
        uint32_t last;
        int seconds;
        uint32_t from, to;
    } cases[] = {
        {1000, 30, 1001 - 546, 1001},  // 30 s are 546 ticks (18.2065 a second)
        {545, 30, 0, 546},             // exactly 30 s of session
        {100, 30, 0, 101},             // a shorter session: all of it
        {0, 5, 0, 1},
        {100000, 600, 100001 - 10924, 100001},
    };
    for (const auto& c : cases) {
        const ReplaySpan s = replay_span(c.last, c.seconds);
        EXPECT_EQ(s.from_tick, c.from) << c.last << " " << c.seconds;
        EXPECT_EQ(s.to_tick, c.to) << c.last << " " << c.seconds;
    }
}

TEST(InstantReplayRender, TheChildIsAHeadlessRenderOfThePcAsRecorded) {
    ReplayRender r{"/s/input.txt", "/s/clip.webm", "/s/data", {455, 1001}, {}};
    r.machine.start_time_s = 771681600;  // 1994-06-15T12:00:00
    r.machine.heap_budget_bytes = 300000;
    r.machine.ems = false;
    const std::vector<std::string> want = {
        "zarvok", "--headless", "--script", "/s/input.txt", "--video", "/s/clip.webm", "--from", "455t",
        "--to", "1001t", "--data-dir", "/s/data", "--start-time", "1994-06-15T12:00:00", "--heap", "300000",
        "--no-ems"};
    EXPECT_EQ(replay_child_args(r), want);
    r.machine.ems = true;
    EXPECT_EQ(replay_child_args(r).back(), "300000");

    const char* tz = std::getenv("TZ");
    const std::string old_tz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(replay_file_name(771681600), "zarvok-19940615-120000.webm");
    if (tz) setenv("TZ", old_tz.c_str(), 1); else unsetenv("TZ");
    tzset();
}

// The render replays from power-on and writes the later versions itself, so
// each file is kept as it was first read; the front end's own reads from
// elsewhere are not the game's.
TEST_F(InstantReplayTest, KeepsEachGameFileAsFirstRead) {
    write_file(dir_ / "zvkhis.dat", "first");
    const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside");
    write_file(outside, "elsewhere");
    {
        InstantReplay replay;
        replay.begin(FrontendOptions{});
        EXPECT_EQ(game_read("zvkhis.dat"), "first");
        write_file(dir_ / "zvkhis.dat", "second");
        EXPECT_EQ(game_read("zvkhis.dat"), "second");
        fs::create_directory(dir_ / "sub");
        write_file(dir_ / "sub" / "readme.zvk", "help");
        EXPECT_EQ(game_read((dir_ / "sub" / "readme.zvk").string()), "help");
        EXPECT_EQ(game_read(outside.string()), "elsewhere");
        EXPECT_EQ(game_read("missing.dat"), "(none)");
        const std::map<std::string, std::string> want = {{"sub/readme.zvk", "help"}, {"zvkhis.dat", "first"}};
        EXPECT_EQ(replay_read_files(), want);
    }
    // Once the session is over nothing more is kept.
    write_file(dir_ / "later.dat", "x");
    game_read("later.dat");
    EXPECT_EQ(replay_read_files().count("later.dat"), 0u);
    fs::remove(outside);
}

TEST_F(InstantReplayTest, ASessionThatCannotBePlayedAgainGetsNoClip) {
    ScriptCommand key;
    key.tick = 10;
    key.op = ScriptOp::Tap;
    key.key = 0x39;  // Space
    {
        InstantReplay replay;
        replay.begin(FrontendOptions{});
        replay.keep(key);
        EXPECT_EQ(replay.kept_bytes(), std::string("10 tap Space\n").size());
        replay.cannot("a stick went away");
        replay.cannot("a later reason");
        const ReplayNote note = replay.save(100);
        EXPECT_TRUE(note.error);
        EXPECT_EQ(note.sign, "No clip:\na stick went away");
        EXPECT_NE(note.line.find("a stick went away"), std::string::npos) << note.line;
        EXPECT_FALSE(replay.busy());
        EXPECT_EQ(replay.kept_bytes(), 0u);
    }
    {
        // The shell's screen is the host's: once it ran, the input no longer tells the game.
        setenv("COMSPEC", "/bin/sh", 1);
        EXPECT_EQ(terminal_runs(), 0u);
        EXPECT_EQ(terminal_system("exit 0"), 0);
        EXPECT_EQ(terminal_runs(), 1u);
        InstantReplay replay;
        replay.begin(FrontendOptions{});
        const ReplayNote note = replay.save(100);
        EXPECT_TRUE(note.error);
        EXPECT_EQ(note.sign, "No clip:\nthe F9 shell ran");
        start_test_machine();
        EXPECT_EQ(terminal_runs(), 0u);
    }
    {
        // What is kept is bounded: past it the session is not kept at all.
        InstantReplay replay;
        FrontendOptions options;
        replay.begin(options);
        const size_t line = std::string("10 tap Space\n").size();
        for (size_t kept = 0; kept + line <= kReplayKeptMax_bytes; kept += line) replay.keep(key);
        EXPECT_GT(replay.kept_bytes(), kReplayKeptMax_bytes - line);
        replay.keep(key);
        EXPECT_EQ(replay.kept_bytes(), 0u);
        EXPECT_EQ(replay.save(100).sign, "No clip:\nits input passed 16 MB");
    }
    {
        InstantReplay replay;
        FrontendOptions options;
        options.machine.com[0] = "pty";
        replay.begin(options);
        EXPECT_EQ(replay.save(100).sign, "No clip:\na COM port is connected");
    }
}

// The window shows the screen as it was when a frame was taken, mid-tick; the
// clip ends with the latest tick whose picture (the screen as it ended) that was.
TEST(InstantReplayPictures, TheClipEndsWithTheLatestTickWhosePictureWasShown) {
    ReplayPictures p;
    // The screen A in ticks 10 and 11, B drawn in 12 and left as it is.
    const uint64_t A = 0xA, B = 0xB;
    p.tick_ended(10, A);
    p.handed(11'500, A);
    p.tick_ended(11, A);
    p.handed(12'100, B);
    p.tick_ended(12, B);
    p.tick_ended(13, B);
    struct {
        uint64_t shown_ns;
        uint32_t shown_tick, now;
        uint32_t last;
    } cases[] = {
        {11'500, 11, 14, 11},  // A: B shows by now
        {12'100, 12, 14, 13},  // B, unchanged up to the last tick that ended
        {12'100, 12, 13, 12},  // tick 13 runs: its end is not known yet
        {12'100, 12, 12, 12},  // none of B's ticks has ended: the clip ends as 12 ends
        {99'999, 14, 14, 14},  // a frame not handed over (never so): the tick it was taken in
    };
    for (const auto& c : cases) EXPECT_EQ(p.last_tick(c.shown_ns, c.shown_tick, c.now), c.last) << c.shown_ns << " " << c.now;

    // The same screen hashes the same; a pixel, a colour or the mode tells it apart.
    std::vector<uint8_t> dac_bytes(768), pixel_bytes(64000), cell_bytes(4000);
    uint8_t *dac = dac_bytes.data(), *pixels = pixel_bytes.data(), *cells = cell_bytes.data();
    const uint64_t h = replay_screen_hash(0x13, dac, pixels, cells);
    EXPECT_EQ(replay_screen_hash(0x13, dac, pixels, cells), h);
    cells[5] = 1;  // text is not a graphics picture
    EXPECT_EQ(replay_screen_hash(0x13, dac, pixels, cells), h);
    EXPECT_NE(replay_screen_hash(0x03, dac, pixels, cells), h);
    pixels[63999] = 1;
    EXPECT_NE(replay_screen_hash(0x13, dac, pixels, cells), h);
    pixels[63999] = 0;
    dac[767] = 1;
    EXPECT_NE(replay_screen_hash(0x13, dac, pixels, cells), h);
}
