// The command line's table: every option is in --help and in the manual page
// once, and the parser takes it; bad command lines are refused with a message.
#include "frontend/shared/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/shared/settings_file.h"
#include "frontend/shared/video_encode.h"

namespace {

// Runs the built program through the shell and returns what it prints, stdout and stderr together.
// Its working directory is also its XDG_CONFIG_HOME, so the user's own settings stay out of the
// result. args goes in unquoted, and the shell splits it into words. status becomes the exit code,
// or -1 if the program could not be started or did not end by exiting.
std::string run_program(const std::string& args, int* status) {
    const std::string dir = testing::TempDir() + "command_line_program";
    const std::string command =
        "mkdir -p '" + dir + "' && cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "' '" ZARVOK_BIN "' " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int raw = p ? pclose(p) : -1;
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Reading through rdbuf() leaves the state of in alone, so this is false when the file failed
    // to open and not merely because its end was reached.
    EXPECT_TRUE(in.good()) << path;
    return text.str();
}

// The manual writes each hyphen as \-, so --no-ems is looked up as \-\-no\-ems.
std::string roff(const std::string& option) {
    std::string r;
    for (char c : option) r += c == '-' ? std::string("\\-") : std::string(1, c);
    return r;
}

// How many entries of the manual (".TP" and the option's line) name option.
int manual_entries(const std::string& page, const std::string& option) {
    const std::string name = roff(option);
    int n = 0;
    for (size_t at = 0; (at = page.find("\n.TP\n.B", at)) != std::string::npos; ++at) {
        // Five characters on from the match is the .B itself, so line holds the whole heading of
        // the entry.
        const size_t from = at + 5, end = page.find('\n', from);
        const std::string line = " " + page.substr(from, end - from) + " ";
        // The name must stand between a space and a space or quote, which keeps --video from
        // matching --video-size. The spaces put around the line let a name at its very end match
        // too. The break counts an entry once even if both forms occur in it.
        for (const char* around : {" ", "\""})
            if (line.find(" " + name + around) != std::string::npos) {
                ++n;
                break;
            }
    }
    return n;
}

// How many lines of --help start with option.
int help_entries(const std::string& help, const std::string& head) {
    int n = 0;
    for (size_t at = 0; (at = help.find("\n  " + head, at)) != std::string::npos; ++at) {
        // The match is a newline, two spaces and head, so this is the character after the name. A
        // hyphen there means a longer option: --video is not counted on the line of --video-size.
        const char after = help[at + 3 + head.size()];
        n += after == ' ' || after == '\n' || after == '[';
    }
    return n;
}

// Gives the tests a script file with two events, the number the --replay case expects, and points
// XDG_CONFIG_HOME at the test directory so that parsing in this process does not meet the user's
// settings. dir must stay declared before script, whose initial value is built from it.
struct Fixture {
    std::string dir = testing::TempDir() + "command_line/";
    std::string script = dir + "play.txt";
    Fixture() {
        std::system(("mkdir -p '" + dir + "'").c_str());
        std::ofstream(script) << "5 tap Space\n10 quit\n";
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    ~Fixture() { unsetenv("XDG_CONFIG_HOME"); }
};

// argv[0] stands for the program's name. The other pointers lead into args, which must outlive
// their use.
bool parse(const std::vector<std::string>& args, CommandLine& cl, std::string& error) {
    std::vector<const char*> argv = {"zarvok"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return command_line_parse(static_cast<int>(argv.size()), argv.data(), cl, error);
}

// Goes through the program's own option table and holds three things against it: the --help text,
// the manual page and the parser. An option added to the table fails here until it has a line in
// both texts and a case below.
TEST(CommandLine, EveryOptionIsInHelpAndTheManualOnceAndParses) {
    Fixture f;
    int status = 0;
    const std::string help = run_program("--help", &status);
    ASSERT_EQ(status, 0) << help;
    const std::string page = file_text(ZARVOK_MANUAL);
    // An empty message means this build can write the format; otherwise the video cases expect a
    // refusal.
    const bool video = video_format_problem("clip.webm").empty();
    const std::vector<std::string> clip = {"--headless", "--script", f.script, "--video", "clip.webm"};
    // Puts the arguments a clip needs in front of the option under test, which is not accepted
    // without them.
    const auto with_clip = [&](std::vector<std::string> more) {
        more.insert(more.begin(), clip.begin(), clip.end());
        return more;
    };
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const CommandLine&)> took;
        bool needs_video = false;
    };
    // Keyed by long name, each with a command line that uses the option and a check of the field
    // it should set. Both "--ticks=90" and "--from 1:05" forms occur. Values are checked after
    // conversion: 1:05 is 65 s or 65'000'000'000 ns, port 2 is com[1] as the array counts from 0,
    // and the start time, two seconds before 2000, is 946684800 - 2 = 946684798, so it is read as
    // UTC.
    const std::map<std::string, Case> cases = {
        {"--headless", {{"--headless"}, [](const CommandLine& c) { return c.options.headless; }}},
        {"--script", {{"--headless", "--script", f.script},
                      [&](const CommandLine& c) { return c.options.script_path == f.script && c.options.script_streamed; }}},
        {"--ticks", {{"--headless", "--ticks=90"},
                     [](const CommandLine& c) { return c.options.has_tick_limit && c.options.tick_limit == 90; }}},
        {"--wav", {{"--headless", "--wav", "out.wav"}, [](const CommandLine& c) { return c.options.wav_path == "out.wav"; }}},
        {"--realtime", {{"--headless", "--realtime"}, [](const CommandLine& c) { return c.options.machine.realtime; }}},
        {"--video", {clip, [](const CommandLine& c) { return c.options.clip.path == "clip.webm"; }, true}},
        {"--from", {with_clip({"--from", "1:05"}),
                    [](const CommandLine& c) { return c.options.clip.has_from && c.options.clip.from_ns == 65'000'000'000ull; },
                    true}},
        {"--to", {with_clip({"--to=2.5"}),
                  [](const CommandLine& c) { return c.options.clip.has_to && c.options.clip.to_ns == 2'500'000'000ull; }, true}},
        {"--video-size", {with_clip({"--video-size", "640x480"}),
                          [](const CommandLine& c) { return c.options.clip.width == 640 && c.options.clip.height == 480; },
                          true}},
        {"--video-crt", {with_clip({"--video-crt"}), [](const CommandLine& c) { return c.options.clip.crt; }, true}},
        {"--video-fps", {with_clip({"--video-fps", "60"}), [](const CommandLine& c) { return c.options.clip.fps == 60; }, true}},
        {"--record", {{"--record", "rec.txt"}, [](const CommandLine& c) { return c.options.record_path == "rec.txt"; }}},
        {"--replay", {{"--replay", f.script}, [](const CommandLine& c) { return c.options.script.size() == 2; }}},
        {"--write-config", {{"--write-config=-"},
                            [](const CommandLine& c) { return c.write_config && c.write_config_path == "-"; }}},
        {"--force", {{"--write-config", "--force"}, [](const CommandLine& c) { return c.write_config && c.force; }}},
        {"--start-time", {{"--headless", "--start-time", "1999-12-31T23:59:58"},
                          [](const CommandLine& c) { return c.start_time_given && c.options.machine.start_time_s == 946684798; }}},
        {"--heap", {{"--headless", "--heap", "300000"},
                    [](const CommandLine& c) { return c.heap_given && c.options.machine.heap_budget_bytes == 300000; }}},
        {"--no-ems", {{"--headless", "--no-ems"}, [](const CommandLine& c) { return c.ems_given && !c.options.machine.ems; }}},
        {"--com", {{"--headless", "--com", "2=tcp:4555"}, [](const CommandLine& c) { return c.options.machine.com[1] == "tcp:4555"; }}},
        {"--printer", {{"--headless", "--printer", "lp"}, [](const CommandLine& c) { return c.options.machine.printer_command == "lp"; }}},
        {"--data-dir", {{"--headless", "--data-dir", "games"}, [](const CommandLine& c) { return c.data_dir == "games"; }}},
        {"--help", {{"-h"}, [](const CommandLine& c) { return c.help; }}},
        {"--version", {{"-V"}, [](const CommandLine& c) { return c.version; }}},
    };
    for (const ProgramOption& o : program_options()) {
        SCOPED_TRACE(o.name);
        // --help puts a short name first, as in "-h, --help", so the line has to be looked up with
        // both.
        std::string head = o.short_name ? std::string(o.short_name) + ", " + o.name : o.name;
        EXPECT_EQ(help_entries(help, head), 1) << "in --help";
        EXPECT_EQ(manual_entries(page, o.name), 1) << "in the manual";
        const auto c = cases.find(o.name);
        ASSERT_NE(c, cases.end()) << "no case";
        CommandLine cl;
        std::string error;
        const bool good = parse(c->second.args, cl, error);
        // Without support for the format the parser must refuse the line, and with the same
        // message the format check gives.
        if (c->second.needs_video && !video) {
            EXPECT_FALSE(good);
            EXPECT_EQ(error, video_format_problem("clip.webm"));
            continue;
        }
        ASSERT_TRUE(good) << error;
        EXPECT_TRUE(c->second.took(cl));
    }
    // Settings are options too, but here only their place in the two texts is checked.
    for (const Setting& s : settings_table()) {
        EXPECT_EQ(help_entries(help, "--" + std::string(s.name)), 1) << s.name << " in --help";
        EXPECT_EQ(manual_entries(page, "--" + std::string(s.name)), 1) << s.name << " in the manual";
    }
    // And neither describes an option the tables do not hold.
    size_t options = program_options().size() + settings_table().size();
    // Each table entry was found once above, so equal totals leave no room for an extra one. A
    // search that finds nothing returns npos, the largest value, which also ends these loops.
    size_t in_help = 0, in_page = 0;
    for (size_t at = help.find("\n  -"); at < help.find("\nScripts:"); at = help.find("\n  -", at + 1)) ++in_help;
    // The search for the next section starts one character on, or it would find the OPTIONS
    // heading again.
    const size_t from = page.find("\n.SH OPTIONS"), to = page.find("\n.SH", from + 1);
    for (size_t at = page.find("\n.TP\n.B", from); at < to; at = page.find("\n.TP\n.B", at + 1)) ++in_page;
    EXPECT_EQ(in_help, options);
    EXPECT_EQ(in_page, options);
}

// The messages are compared whole, so a change of wording in the parser has to be made here as
// well.
TEST(CommandLine, ABadLineIsRefusedWithWhatIsWrong) {
    Fixture f;
    // Covers unknown words, missing or malformed values, and options that don't go together.
    // "--ticks" at the end of the line has no value, while "--script=" has an empty one, and the
    // two get different messages. The last case must give the same answer in a build that can't
    // write WebM, so the clash with --wav has to be reported ahead of any format problem.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--headless", "--bogus"}, "unknown option '--bogus' (see zarvok --help)"},
        {{"-x"}, "unexpected argument '-x' (see zarvok --help)"},
        {{"--headless", "extra"}, "unexpected argument 'extra' (see zarvok --help)"},
        {{"--headless", "--ticks"}, "--ticks needs a value"},
        {{"--headless", "--ticks", "ten"}, "bad value 'ten' for --ticks (a number of ticks)"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--help=me"}, "--help takes no value"},
        {{"--headless", "--script="}, "bad value '' for --script"},
        {{"--headless", "--com", "5=pty"}, "bad value '5=pty' for --com (N=pty or N=tcp:PORT, N from 1 to 4)"},
        {{"--script", f.script}, "--script needs --headless"},
        {{"--headless", "--scale", "2"}, "--scale is for the desktop front end, not with --headless"},
        {{"--headless", "--write-config"}, "--write-config is for the desktop front end, not with --headless"},
        {{"--force"}, "--force goes only with --write-config"},
        {{"--record", "a.txt", "--replay", f.script}, "--record and --replay cannot be used together"},
        {{"--headless", "--script", f.script, "--video-crt"}, "--video-crt needs --video FILE"},
        {{"--headless", "--wav", "a.wav", "--video", "a.webm"},
         "--wav and --video cannot be used together (the run repeats exactly: render it twice)"},
    };
    for (const auto& c : cases) {
        // New for each case, so nothing a refused line had already set carries over to the next.
        CommandLine cl;
        std::string error;
        EXPECT_FALSE(parse(c.args, cl, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // The program says it in one line and ends with status 2, running nothing.
    int status = 0;
    // run_program returns both output streams, so the equality also shows that nothing else was
    // printed.
    EXPECT_EQ(run_program("--headless --bogus", &status), "zarvok: unknown option '--bogus' (see zarvok --help)\n");
    EXPECT_EQ(status, 2);
}

}  // namespace
