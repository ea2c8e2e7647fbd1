/*
 * Checks that a recording is played back only on the PC and in the environment it was made with.
 * The fixture puts the environment into a known state, writes a recording whose header describes
 * that state and a given machine, and lets recording_check compare it with the settings at
 * playback. Settings not given on the command line are filled in from the header, while differing
 * ones are refused with a message that names both sides. Because the header reads the environment
 * as it is written, a test must write first and change variables afterwards. The last test covers
 * the parsing of clip times and video options.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/shared/clip_options.h"
#include "frontend/shared/input_script.h"
#include "frontend/shared/recording_header.h"

namespace {

// The game's environment set to known values for one test, and put back after.
class RecordingHeader : public testing::Test {
protected:
    // Every variable in the list is saved and removed, so that settings of the person running the
    // tests cannot reach a header or a comparison.
    void SetUp() override {
        for (const char* name : kRecordingEnvironment) {
            const char* v = std::getenv(name);
            // The flag tells a variable that was unset from one set to an empty string. The text
            // is copied before unsetenv, since the pointer from getenv may not outlive it.
            saved_.push_back(v ? std::make_pair(true, std::string(v)) : std::make_pair(false, std::string()));
            unsetenv(name);
        }
        // One variable is set on purpose, so that headers carry a known value that a case can
        // contradict.
        setenv("PXVSOUND", "0", 1);
    }
    void TearDown() override {
        // Entries were saved in the order of kRecordingEnvironment, so the same index gives the
        // name.
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i].first)
                setenv(kRecordingEnvironment[i], saved_[i].second.c_str(), 1);
            else
                unsetenv(kRecordingEnvironment[i]);
        }
    }
    // A recording of config's PC, its header as the desktop writes it, with one line changed.
    std::string write(const MachineConfig& config, const std::string& from = "", const std::string& to = "") {
        // A file of this test's own: ctest runs the tests side by side.
        const std::string path = testing::TempDir() + "recording_header_" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                 std::to_string(getpid()) + ".txt";
        // The header combines config with the environment at this moment.
        std::vector<std::string> header = recording_header(config);
        // An empty from leaves the header as it is; without that test find would match at position
        // 0 of every line and insert the new text there.
        for (std::string& line : header)
            if (!from.empty() && line.find(from) != std::string::npos) line.replace(line.find(from), from.size(), to);
        ScriptRecorder r;
        std::string error;
        EXPECT_TRUE(r.open(path, header, error)) << error;
        ScriptCommand quit;
        quit.tick = 30;
        r.write(quit);
        // The recording has to be closed before the path is handed on to be read.
        r.close();
        return path;
    }
    std::vector<std::pair<bool, std::string>> saved_;
};

MachineConfig recorded_pc() {
    MachineConfig c;
    c.start_time_s = 1'000'000'000;  // 2001-09-09T01:46:40
    c.heap_budget_bytes = 300000;
    c.ems = false;
    return c;
}

TEST_F(RecordingHeader, ThePcLeftOutIsTakenFromTheRecording) {
    const std::string path = write(recorded_pc());
    MachineConfig here;  // the defaults, as a command line without PC options leaves them
    std::string error;
    // The empty braces say that no PC option was given, so all three fields may be overwritten.
    // Afterwards they equal the recording's, which is why the second check passes even with every
    // option marked as given.
    ASSERT_TRUE(recording_check(path, here, {}, error)) << error;
    EXPECT_EQ(here.start_time_s, 1'000'000'000);
    EXPECT_EQ(here.heap_budget_bytes, 300000u);
    EXPECT_FALSE(here.ems);
    // The same settings given again are no conflict.
    ASSERT_TRUE(recording_check(path, here, {true, true, true}, error)) << error;
}

TEST_F(RecordingHeader, AnotherVersionOrOtherSettingsAreRefusedWithTheReason) {
    struct Case {
        const char* what;
        std::string from, to;               // the header's line changed
        // The flags stand for start time, heap and expanded memory, in that order. The last three
        // cases each mark the one setting that differs as given, which makes the difference a
        // conflict and not a gap to fill.
        RecordingGiven given;
        MachineConfig here;
        const char* env_name = nullptr;     // the environment here differs
        const char* env_value = nullptr;    // nullptr: unset
        std::vector<std::string> said;
    };
    MachineConfig other_heap = recorded_pc();
    other_heap.heap_budget_bytes = 460800;
    MachineConfig other_time = recorded_pc();
    // One minute later, so the two start times in the message are 01:46:40 and 01:47:40.
    other_time.start_time_s += 60;
    MachineConfig with_ems = recorded_pc();
    with_ems.ems = true;
    const Case cases[] = {
        {"another version", "by zarvok " ZARVOK_VERSION, "by zarvok 0.0.1", {}, recorded_pc(), nullptr, nullptr,
         {"recorded by zarvok 0.0.1", "this is zarvok " ZARVOK_VERSION}},
        {"sound set otherwise", "", "", {}, recorded_pc(), "PXVSOUND", "1", {"PXVSOUND=0", "here PXVSOUND=1"}},
        {"sound setting gone", "", "", {}, recorded_pc(), "PXVSOUND", nullptr, {"PXVSOUND=0", "PXVSOUND unset"}},
        {"a stick named here", "", "", {}, recorded_pc(), "PXV_JOYSTICK", "p201",
         {"PXV_JOYSTICK unset", "PXV_JOYSTICK=p201"}},
        {"another heap asked for", "", "", {false, true, false}, other_heap, nullptr, nullptr,
         {"--heap 300000", "asks for --heap 460800"}},
        {"another start", "", "", {true, false, false}, other_time, nullptr, nullptr,
         {"--start-time 2001-09-09T01:46:40", "--start-time 2001-09-09T01:47:40"}},
        {"EMS wanted", "", "", {false, false, true}, with_ems, nullptr, nullptr, {"--no-ems", "asks for EMS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recording is written before the environment is changed, so its header says
        // PXVSOUND=0 and no PXV_JOYSTICK whatever the case sets next.
        const std::string path = write(recorded_pc(), c.from, c.to);
        if (c.env_name) {
            if (c.env_value) setenv(c.env_name, c.env_value, 1); else unsetenv(c.env_name);
        }
        // The check may fill in the configuration, so it works on a copy of the constant case.
        MachineConfig here = c.here;
        std::string error;
        EXPECT_FALSE(recording_check(path, here, c.given, error));
        for (const std::string& s : c.said) EXPECT_NE(error.find(s), std::string::npos) << error;
        // Put back after each case, or the next recording would carry this case's values in its
        // header.
        setenv("PXVSOUND", "0", 1);
        unsetenv("PXV_JOYSTICK");
    }
}

TEST_F(RecordingHeader, AScriptWithoutTheHeaderPlaysAsItIs) {
    const std::string path = testing::TempDir() + "hand_written_" + std::to_string(getpid()) + ".txt";
    // The second line looks like a header entry, but without the rest of a recording's header it
    // counts as a comment: the heap must not become 1. The temporary stream closes at the end of
    // the statement, so the file is complete before it is read.
    std::ofstream(path) << "# my own script\n# recorded-with heap 1\n5 tap Enter\n30 quit\n";
    MachineConfig here;
    const MachineConfig before = here;
    std::string error;
    EXPECT_TRUE(recording_check(path, here, {}, error)) << error;
    EXPECT_EQ(here.heap_budget_bytes, before.heap_budget_bytes);
    EXPECT_EQ(here.start_time_s, before.start_time_s);
}

TEST(ClipOptions, TimesAndSizes) {
    struct Case {
        const char* text;
        bool ok;
        // Nanoseconds, or a plain number of ticks where the last field is true.
        uint64_t value;
        bool ticks;
    };
    // 1:02:03.25 is 3600 + 120 + 3.25 = 3723.25 seconds. After a colon two digits below 60 are
    // required, so 1:5 and 1:60 are refused, as are a point without digits after it and a fourth
    // part.
    const Case times[] = {
        {"95", true, 95'000'000'000, false},       {"95.5", true, 95'500'000'000, false},
        {"1:05", true, 65'000'000'000, false},     {"1:02:03.25", true, 3'723'250'000'000, false},
        {"1730t", true, 1730, true},               {"1:5", false, 0, false},
        {"1:60", false, 0, false},                 {"", false, 0, false},
        {"1.", false, 0, false},                   {"1:2:3:4", false, 0, false},
        {"x", false, 0, false},                    {"t", false, 0, false},
    };
    for (const Case& c : times) {
        uint64_t v = 0;
        bool ticks = false;
        EXPECT_EQ(clip_parse_time(c.text, &v, &ticks), c.ok) << c.text;
        // A refused text has no defined result here, so its outputs are not compared.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(ticks, c.ticks) << c.text;
        }
    }
    ClipOptions o;
    std::string error;
    EXPECT_TRUE(clip_option_apply("--video-size", "640x480", o, error));
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    for (const char* bad : {"641x480", "640", "10x10", "640x480x2", "99999x480"})
        EXPECT_FALSE(clip_option_apply("--video-size", bad, o, error)) << bad;
    EXPECT_FALSE(clip_option_apply("--video-fps", "0", o, error));
    // Ticks become machine times on the clock's own phase: at noon the first tick comes early.
    EXPECT_TRUE(clip_option_apply("--from", "1t", o, error));
    // Noon is 43200 * 1193182 / 65536 = 786521.34 ticks into the day, about a third of the way
    // through one. The next tick is therefore some 36.4 ms away, less than the full tick of about
    // 54.9 ms that forms the upper limit.
    clip_resolve_ticks(o, 12 * 3600);
    EXPECT_GT(o.from_ns, 0u);
    EXPECT_LT(o.from_ns, 54'925'494u);
}

}  // namespace
