/*
 * Tests the script language that stands in for a user: text becomes a list of timed commands, key
 * names and typed characters become scan codes, and mistakes become messages with file and line.
 * Most tests pass literal text through parse_ok or parse_error, which wrap script_parse for the
 * good and the bad outcome. The later ones write a script to the temporary directory and compare
 * script_load, ScriptReader and script_check with what script_parse does or should say. No state
 * passes between tests, and those that write a file remove it at their end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "frontend/shared/script.h"
#include "platform/keyboard.h"

namespace {

// A failed parse is only recorded as a test failure and whatever was parsed is still returned, so
// callers assert the size before they index the result.
std::vector<ScriptCommand> parse_ok(const std::string& text) {
    std::vector<ScriptCommand> out;
    std::string error;
    EXPECT_TRUE(script_parse(text, "s.txt", out, error)) << error;
    return out;
}

// A script that parses after all is recorded as a failure that shows its text, and the caller
// still gets the error string to compare.
std::string parse_error(const std::string& text) {
    std::vector<ScriptCommand> out;
    std::string error;
    EXPECT_FALSE(script_parse(text, "s.txt", out, error)) << text;
    return error;
}

TEST(HeadlessScript, EveryCommandParsesIntoItsFields) {
    const auto cmds = parse_ok(
        "# a comment line\n"
        "\n"
        "0 down A\n"
        "0 up a   # trailing comment\n"
        "3 tap Enter\n"
        "3 hold Left 12\n"
        "7 mouse 319 199\n"
        "7 mdown left\n"
        "8 mup RIGHT\n"
        "9 joy 0 100\n"
        "9 jdown 2\n"
        "10 jup 1\n"
        "11 shot out/title.png\n"
        "12 dump d.bin\n"
        "13 type Hi there\r\n"
        "14 QUIT\n");
    ASSERT_EQ(cmds.size(), 14u);
    // What a and b hold depends on op: hold keeps its length in a, mouse and joy keep x and y,
    // mouse buttons are numbered from 0 (left 0, right 1), and stick buttons keep the script's own
    // 1 or 2.
    struct Want {
        uint32_t tick;
        ScriptOp op;
        uint16_t key;
        int a, b;
        const char* text;
        int line;
    };
    const Want want[] = {
        {0, ScriptOp::KeyDown, 0x1E, 0, 0, "", 3},
        {0, ScriptOp::KeyUp, 0x1E, 0, 0, "", 4},
        {3, ScriptOp::Tap, 0x1C, 0, 0, "", 5},
        {3, ScriptOp::Hold, kKeyExtended | 0x4B, 12, 0, "", 6},
        {7, ScriptOp::Mouse, 0, 319, 199, "", 7},
        {7, ScriptOp::MouseDown, 0, 0, 0, "", 8},
        {8, ScriptOp::MouseUp, 0, 1, 0, "", 9},
        {9, ScriptOp::Joy, 0, 0, 100, "", 10},
        {9, ScriptOp::JoyDown, 0, 2, 0, "", 11},
        {10, ScriptOp::JoyUp, 0, 1, 0, "", 12},
        {11, ScriptOp::Shot, 0, 0, 0, "out/title.png", 13},
        {12, ScriptOp::Dump, 0, 0, 0, "d.bin", 14},
        {13, ScriptOp::Type, 0, 0, 0, "Hi there", 15},
        {14, ScriptOp::Quit, 0, 0, 0, "", 16},
    };
    // Indexing want by the size of cmds stays in bounds because the size was asserted to be 14,
    // the number of rows above.
    for (size_t i = 0; i < cmds.size(); ++i) {
        SCOPED_TRACE("command " + std::to_string(i));
        EXPECT_EQ(cmds[i].tick, want[i].tick);
        EXPECT_EQ(cmds[i].op, want[i].op);
        EXPECT_EQ(cmds[i].key, want[i].key);
        EXPECT_EQ(cmds[i].a, want[i].a);
        EXPECT_EQ(cmds[i].b, want[i].b);
        EXPECT_EQ(cmds[i].text, want[i].text);
        EXPECT_EQ(cmds[i].line, want[i].line);
    }
}

TEST(HeadlessScript, TypeKeepsTheRestOfTheLineVerbatim) {
    // One space after the word type separates it from the text, so the second space already
    // belongs to the text. A # starts no comment here, and the space before the line end is kept.
    const auto cmds = parse_ok("5 type  #1 of 2 \n");
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].text, " #1 of 2 ");
}

TEST(HeadlessScript, KeyNamesMapToSetOneScanCodes) {
    struct Case {
        const char* name;
        uint16_t key;
    };
    // The arrow and editing keys carry kKeyExtended on top of their code, which keeps it apart
    // from the same code without the flag. Names such as f1, TAB and pgdn show again that case is
    // ignored.
    const Case cases[] = {
        {"Esc", 0x01},        {"f1", 0x3B},        {"F10", 0x44},       {"F11", 0x57},
        {"F12", 0x58},        {"1", 0x02},         {"0", 0x0B},         {"Q", 0x10},
        {"m", 0x32},          {"Space", 0x39},     {"TAB", 0x0F},       {"Backspace", 0x0E},
        {"LShift", 0x2A},     {"RShift", 0x36},    {"Ctrl", 0x1D},      {"Alt", 0x38},
        {"CapsLock", 0x3A},   {"NumLock", 0x45},   {"ScrollLock", 0x46},
        {"Up", kKeyExtended | 0x48},   {"Down", kKeyExtended | 0x50}, {"Left", kKeyExtended | 0x4B},
        {"Right", kKeyExtended | 0x4D}, {"Home", kKeyExtended | 0x47}, {"End", kKeyExtended | 0x4F},
        {"PgUp", kKeyExtended | 0x49}, {"pgdn", kKeyExtended | 0x51}, {"Ins", kKeyExtended | 0x52},
        {"Del", kKeyExtended | 0x53},
        {"Minus", 0x0C},      {"Equals", 0x0D},    {"LBracket", 0x1A},  {"RBracket", 0x1B},
        {"Semicolon", 0x27},  {"Quote", 0x28},     {"Backquote", 0x29}, {"Backslash", 0x2B},
        {"Comma", 0x33},      {"Period", 0x34},    {"Slash", 0x35},
    };
    for (const Case& c : cases) {
        uint16_t key = 0;
        EXPECT_TRUE(script_key_by_name(c.name, &key)) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
    }
    // These names only have to be known; their codes are not compared. The digits 1 and 0 are left
    // out because the table above has them.
    for (const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789"; *letters; ++letters) {
        uint16_t key = 0;
        EXPECT_TRUE(script_key_by_name(std::string(1, *letters), &key)) << *letters;
    }
    uint16_t key;
    // Near misses must fail: a name with one letter too many, the empty name, and longer spellings
    // of keys that are known as PgUp and Esc. So a lookup may match neither prefixes nor aliases
    // like these.
    for (const char* unknown : {"Shift", "F13", "Enterr", "", "PageUp", "Escape"})
        EXPECT_FALSE(script_key_by_name(unknown, &key)) << unknown;
}

// --help lists exactly the names the parser takes, each once, in lines that fit.
TEST(HeadlessScript, HelpListsEveryKeyNameOnce) {
    const std::string help = script_key_names_help();
    // The five characters of this prefix are what substr(5) drops further down.
    ASSERT_EQ(help.rfind("KEY: ", 0), 0u) << help;
    std::vector<std::string> listed;
    size_t line_start = 0;
    for (size_t i = 0; i < help.size(); ++i) {
        if (help[i] != '\n') continue;
        // The length is counted without the newline, so a line may hold at most 79 characters.
        EXPECT_LT(i - line_start, 80u) << help.substr(line_start, i - line_start);
        line_start = i + 1;
    }
    std::string words = help.substr(5);
    // The names end at this marker and the rest of the help is cut off. Without the assertion a
    // missing marker would hand npos to resize, which throws instead of reporting a plain failure.
    ASSERT_NE(words.find(" (any case)\n"), std::string::npos);
    words.resize(words.find(" (any case)\n"));
    // Splits the names at white space. Each turn moves at forward to the end of a word; white
    // space at the very end gives an empty word, which is skipped.
    for (size_t at = 0; at < words.size();) {
        while (at < words.size() && std::isspace(static_cast<unsigned char>(words[at]))) ++at;
        size_t end = at;
        while (end < words.size() && !std::isspace(static_cast<unsigned char>(words[end]))) ++end;
        const std::string w = words.substr(at, end - at);
        at = end;
        if (w.empty()) continue;
        const size_t dots = w.find("..");
        if (dots == std::string::npos) {
            listed.push_back(w);
            continue;
        }
        // first..last: the same prefix counting up (F1..F12), or one character (A..Z, 0..9).
        const std::string first = w.substr(0, dots), last = w.substr(dots + 2);
        if (first.size() == 1 && last.size() == 1) {
            for (char c = first[0]; c <= last[0]; ++c) listed.emplace_back(1, c);
        } else {
            // The prefix is taken to be one character, so F1..F12 is split into F and the numbers
            // 1 to 12 and adds F1, F2 and so on up to F12.
            ASSERT_EQ(first[0], last[0]) << w;
            for (int n = std::stoi(first.substr(1)); n <= std::stoi(last.substr(1)); ++n)
                listed.push_back(first.substr(0, 1) + std::to_string(n));
        }
    }
    std::vector<std::string> named;
    // The counter is wider than a key on purpose: a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t key = 0; key <= 0xFFFF; ++key)
        if (const char* name = script_key_name(static_cast<uint16_t>(key))) named.emplace_back(name);
    // Sorting makes the comparison ignore order but keeps duplicates, so a name listed twice, or
    // missing from either side, fails it.
    std::sort(listed.begin(), listed.end());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(listed, named);
    for (const std::string& name : listed) {
        uint16_t key = 0;
        EXPECT_TRUE(script_key_by_name(name, &key)) << name;
        // The way back must give the same spelling, including its case, so the help shows the
        // names in the form script_key_name returns.
        EXPECT_STREQ(script_key_name(key), name.c_str());
    }
}

TEST(HeadlessScript, TypedCharactersUseShiftOnAUsKeyboard) {
    struct Case {
        char c;
        uint16_t key;
        bool shift;
    };
    const Case cases[] = {{'a', 0x1E, false}, {'A', 0x1E, true},  {'!', 0x02, true}, {'1', 0x02, false},
                          {'_', 0x0C, true},  {'"', 0x28, true},  {'~', 0x29, true}, {'?', 0x35, true},
                          {' ', 0x39, false}, {'\\', 0x2B, false}, {'|', 0x2B, true}, {'}', 0x1B, true}};
    for (const Case& c : cases) {
        uint16_t key = 0;
        // Starts as the opposite of the expected value, so a function that never writes shift
        // cannot pass by luck.
        bool shift = !c.shift;
        EXPECT_TRUE(script_char_key(c.c, &key, &shift)) << c.c;
        EXPECT_EQ(key, c.key) << c.c;
        EXPECT_EQ(shift, c.shift) << c.c;
    }
    uint16_t key;
    bool shift;
    // A control character and a byte above 0x7F have no key, so both are refused.
    EXPECT_FALSE(script_char_key('\x01', &key, &shift));
    EXPECT_FALSE(script_char_key('\xE9', &key, &shift));
}

TEST(HeadlessScript, MistakesNameTheFileLineAndProblem) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Limits are tested at the first value refused: x 320 and y 200 fail here, while 319 and 199
    // parse in the first test. A tick may be followed by + and a time into it, up to 54924. Ticks
    // may repeat but not go back, and the comment line between the two taps does not reset that
    // check.
    const Case cases[] = {
        {"1 tap A\n\n2 jump\n", "s.txt:3: unknown command 'jump'"},
        {"1 tap Shift\n", "s.txt:1: unknown key 'Shift'"},
        {"x tap A\n", "s.txt:1: bad tick 'x'"},
        {"-1 tap A\n", "s.txt:1: bad tick '-1'"},
        {"1+54925 tap A\n", "s.txt:1: bad time into the tick '54925' (0..54924)"},
        {"1+ tap A\n", "s.txt:1: bad time into the tick ''"},
        {"+5 tap A\n", "s.txt:1: bad tick ''"},
        {"5 tap A\n# fine\n4 tap B\n", "s.txt:3: tick 4 comes before the previous line's tick 5"},
        {"1 hold A\n", "s.txt:1: hold needs 2 arguments"},
        {"1 hold A 1x\n", "s.txt:1: bad tick count '1x'"},
        {"1 tap A B\n", "s.txt:1: unexpected 'B' after tap"},
        {"1 mouse 320 0\n", "s.txt:1: bad x '320'"},
        {"1 mouse 0 200\n", "s.txt:1: bad y '200'"},
        {"1 joy 50 101\n", "s.txt:1: bad stick y '101'"},
        {"1 mdown middle\n", "s.txt:1: bad mouse button 'middle'"},
        {"1 jdown 3\n", "s.txt:1: bad stick button '3'"},
        {"1 shot\n", "s.txt:1: shot needs 1 argument"},
        {"1 quit now\n", "s.txt:1: unexpected 'now' after quit"},
        {"1 type\n", "s.txt:1: type needs the text to type"},
        {"1 type caf\xC3\xA9\n", "s.txt:1: no key types the character C3h"},
        {"7\n", "s.txt:1: missing command"},
    };
    for (const Case& c : cases) {
        const std::string error = parse_error(c.text);
        // rfind with position 0 tests only for a prefix, so a message may say more after the
        // expected part.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
}

TEST(HeadlessScript, LoadReadsAFileAndReportsAMissingOne) {
    const std::string path = testing::TempDir() + "script_load.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The second line goes back in time on purpose: the message it causes shows both that the file
    // was read and that its path is used as the script's name.
    std::fputs("2 tap Esc\n1 tap Esc\n", f);
    std::fclose(f);
    std::vector<ScriptCommand> out;
    std::string error;
    EXPECT_FALSE(script_load(path, out, error));
    EXPECT_EQ(error, path + ":2: tick 1 comes before the previous line's tick 2");

    EXPECT_FALSE(script_load(path + ".absent", out, error));
    EXPECT_NE(error.find("cannot read script '" + path + ".absent'"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    std::remove(path.c_str());
}

// The caller removes the file. A failed open is noted with EXPECT because ASSERT cannot be used in
// a function that returns a value, and the path is returned all the same.
std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    return path;
}

// The reader gives the commands script_parse gives, line by line, with the
// same messages; relative shot and dump files move under its base directory.
TEST(HeadlessScript, ReaderGivesWhatParseGives) {
    // Mixes the cases a line-by-line reader could treat differently from the whole-text parser: a
    // CR LF ending, comments, a blank line, a # inside typed text and a last line without a
    // newline.
    const std::string text =
        "# header\n"
        "0 down A\r\n"
        "3 hold Left 12   # comment\n"
        "\n"
        "5 type Hi # there\n"
        "6 dump d1.dump\n"
        "6 shot /abs/s.png\n"
        "9 quit";  // no line end at the end
    const std::string path = write_file("reader.txt", text);
    std::vector<ScriptCommand> want;
    std::string error;
    ASSERT_TRUE(script_parse(text, path, want, error)) << error;

    ScriptReader reader;
    ASSERT_TRUE(reader.open(path, "/base", error)) << error;
    std::vector<ScriptCommand> got;
    ScriptCommand cmd;
    while (reader.next(cmd, error)) got.push_back(cmd);
    // The loop stops when next returns false; the empty error shows that it stopped at the end of
    // the script and not at a mistake.
    EXPECT_EQ(error, "");
    ASSERT_EQ(got.size(), want.size());
    // The text field is left out of this loop because the reader changes it for relative paths:
    // d1.dump becomes /base/d1.dump, while script_parse keeps it as written. The checks below
    // cover it.
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].tick, want[i].tick) << i;
        EXPECT_EQ(got[i].op, want[i].op) << i;
        EXPECT_EQ(got[i].key, want[i].key) << i;
        EXPECT_EQ(got[i].a, want[i].a) << i;
        EXPECT_EQ(got[i].line, want[i].line) << i;
    }
    EXPECT_EQ(got[2].text, "Hi # there");
    EXPECT_EQ(got[3].text, "/base/d1.dump");
    EXPECT_EQ(got[4].text, "/abs/s.png");

    ScriptSummary summary;
    ASSERT_TRUE(script_check(path, summary, error)) << error;
    EXPECT_EQ(summary.commands, 6u);
    EXPECT_TRUE(summary.has_quit);
    EXPECT_EQ(summary.last_done_tick, 15u);  // the hold at 3 lets go at 15, after the quit's tick 9
    std::remove(path.c_str());
}

TEST(HeadlessScript, CheckStopsAtTheFirstMistake) {
    const std::string path = write_file("check.txt", "1 tap A\n2 tap Nokey\n3 frob\n");
    ScriptSummary summary;
    std::string error;
    EXPECT_FALSE(script_check(path, summary, error));
    EXPECT_EQ(error, path + ":2: unknown key 'Nokey'");
    EXPECT_FALSE(script_check(path + ".absent", summary, error));
    EXPECT_NE(error.find("cannot read script"), std::string::npos) << error;
    std::remove(path.c_str());
}

}  // namespace
