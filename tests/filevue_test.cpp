/*
 * Tests the full-screen text file viewer by feeding it keys and reading the result from colour
 * text memory. view() queues the keys and passes callbacks to filevue(): page_done() copies the
 * finished screen into Pages, key_arrives() then lets the next key be seen, and next_key() hands
 * it over. Other tests use the default BIOS keys, or call filevue_load() and look at the fv_
 * globals. Running out of memory ends the program, so those cases run in child processes.
 */
#include "toolkit/services/filevue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"

namespace {

// The process id and a serial number keep the names apart between parallel runs and within one.
// Binary mode keeps CR, LF and NUL bytes as given, and the temporary stream is closed before the
// path is returned.
std::string temp_file(const std::string& content) {
    static int serial;
    std::string path =
        testing::TempDir() + "fv_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".txt";
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Lines shorter than width are filled with letters that depend on the column, so a view shifted
// sideways shows different text. With width 120 a line takes 121 bytes, its line end included.
std::string numbered_lines(int count, int width = 0) {
    std::string text;
    for (int i = 1; i <= count; i++) {
        std::string line = "line " + std::to_string(i);
        while ((int)line.size() < width) line += (char)('a' + line.size() % 26);
        text += line + "\n";
    }
    return text;
}

std::string row(int r) {  // 1-based, as the viewer counts
    std::string s;
    // A cell is two bytes, the character and then its attribute, so row 2 starts at byte 160.
    for (int col = 0; col < 80; col++) s += (char)pc_segment(kSegColorText)[((r - 1) * 80 + col) * 2];
    return s;
}

// Fills with blanks up to 80 cells, or cuts there, to match what row() returns.
std::string padded(const std::string& text) {
    return (text + std::string(80, ' ')).substr(0, 80);
}

// Keys arrive one at a time when the viewer waits for one, so every page is
// drawn in full; the screen is kept as the viewer left it before each key.
std::deque<uint16_t> Keys;
// Set by key_arrives() and cleared by next_key(). Were it simply true while Keys has entries, the
// viewer would break off its drawing for the next key and Pages would miss full screens.
bool KeyWaiting;
std::vector<std::vector<std::string>> Pages;

uint16_t next_key() {
    KeyWaiting = false;
    // Needs a key in the queue; the Esc that view() adds ends the viewer before the queue runs
    // dry.
    uint16_t k = Keys.front();
    Keys.pop_front();
    return k;
}
int16_t key_waiting() {
    return KeyWaiting;
}
void page_done() {
    std::vector<std::string> rows;
    for (int r = 1; r <= 25; r++) rows.push_back(row(r));
    Pages.push_back(rows);
}
void key_arrives() {
    KeyWaiting = !Keys.empty();
}

// Views the file with these keys (an Esc is added); Pages[i] is the screen before key i.
void view(const std::string& path, std::vector<uint16_t> keys, bool all_read = true) {
    Keys.assign(keys.begin(), keys.end());
    // Ends the viewer after the test's own keys, so Pages gets one entry more than there are keys,
    // the last being the screen after all of them.
    Keys.push_back(27);
    Pages.clear();
    KeyWaiting = false;
    filevue(path.c_str(), 80, 25, next_key, key_waiting, nullptr, nullptr, nullptr, page_done, key_arrives);
    // Pass false when a key is meant to end the viewer early and leave the rest of the queue
    // unread.
    if (all_read) {
        ASSERT_TRUE(Keys.empty());
    }
}

class Filevue : public ::testing::Test {
protected:
    void SetUp() override { start_test_machine(); }
};

}  // namespace

TEST_F(Filevue, ShortFileEndsInEofRowsAndDoesNotScroll) {
    view(temp_file(numbered_lines(10)), {KEY_DOWN, KEY_PGDN, KEY_END});
    // One screen before each of the three keys and one before the Esc.
    ASSERT_EQ(Pages.size(), 4u);
    for (int r = 1; r <= 10; r++) EXPECT_EQ(Pages[0][r - 1], padded("line " + std::to_string(r)));
    for (int r = 11; r <= 25; r++) EXPECT_EQ(Pages[0][r - 1], padded("<<EOF>>"));
    for (size_t i = 1; i < Pages.size(); i++) EXPECT_EQ(Pages[i], Pages[0]) << "after key " << i;
    EXPECT_EQ(pc_segment(kSegColorText)[1], 0x1E);
    // Byte 3999 is the attribute of the last cell, so the colour, yellow on blue, reaches from
    // corner to corner.
    EXPECT_EQ(pc_segment(kSegColorText)[24 * 160 + 159], 0x1E);
}

TEST_F(Filevue, ScrollKeysMoveTheWindow) {
    // 60 lines: a page is 24 lines, End puts line 36 on top.
    struct {
        std::vector<uint16_t> keys;
        const char* top;
    } cases[] = {
        {{KEY_DOWN, KEY_DOWN}, "line 3"}, {{KEY_DOWN, KEY_UP, KEY_UP}, "line 1"},
        {{KEY_PGDN}, "line 25"},          {{KEY_PGDN, KEY_PGDN}, "line 36"},
        {{KEY_END}, "line 36"},           {{KEY_END, KEY_PGUP}, "line 12"},
        {{KEY_DOWN, KEY_PGUP}, "line 1"}, {{'x', KEY_F2}, "line 1"},
    };
    for (auto& c : cases) {
        view(temp_file(numbered_lines(60)), c.keys);
        EXPECT_EQ(Pages.back()[0], padded(c.top)) << c.top;
    }
}

TEST_F(Filevue, EachLeavingKeyLeaves) {
    // The casts give the list a single element type, without which the loop does not compile.
    for (uint16_t key : {13, 27, 32, (int)KEY_F1, (int)KEY_F10}) {
        view(temp_file(numbered_lines(40)), {key, KEY_DOWN}, false);  // the Down and the Esc stay unread
        // Three keys were queued, so two left over means that the first one alone ended the
        // viewer.
        EXPECT_EQ(Keys.size(), 2u) << key;
        Keys.clear();
    }
}

TEST_F(Filevue, HomeReturnsToTheFirstColumnThenToTheFirstLine) {
    view(temp_file(numbered_lines(40, 120)), {KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT,
                                              KEY_RIGHT, KEY_RIGHT, KEY_HOME, KEY_HOME});
    // Three Downs put the fourth line on top; it starts after three lines of 121 bytes.
    std::string line4 = numbered_lines(40, 120).substr(3 * 121, 120);
    EXPECT_EQ(Pages[8][0], line4.substr(5, 80));                    // top line 3, left column 5
    EXPECT_EQ(Pages[9][0], line4.substr(0, 80));                    // first Home: column 0
    EXPECT_EQ(Pages[10][0], numbered_lines(1, 120).substr(0, 80));  // second Home: the first line
}

TEST_F(Filevue, SidewaysLimits) {
    // Lines of 100 characters in an 80-column window: the left column stops at 20.
    std::string wide = numbered_lines(3, 100);
    std::string first = wide.substr(0, 100);
    struct {
        const char* name;
        std::string file;
        std::vector<uint16_t> keys;
        // What the top row must show after all the keys. Ctrl-Right would go to column 25, which
        // stands in a line of 200 characters, but with 100 the limit is 100 - 80 = 20.
        std::string top;
    } cases[] = {
        {"Right stops at the end", wide, std::vector<uint16_t>(25, KEY_RIGHT), first.substr(20, 80)},
        {"Ctrl-Right jumps 25",
         numbered_lines(3, 200),
         {KEY_CTRL_RIGHT},
         numbered_lines(1, 200).substr(25, 80)},
        {"Ctrl-Right stops at the end", wide, {KEY_CTRL_RIGHT}, first.substr(20, 80)},
        {"Ctrl-Left back to 0", wide, {KEY_CTRL_RIGHT, KEY_CTRL_LEFT}, first.substr(0, 80)},
        {"Left at 0 stays", wide, {KEY_LEFT}, first.substr(0, 80)},
        {"lines that fit stay at 0", numbered_lines(3), {KEY_CTRL_RIGHT, KEY_RIGHT}, padded("line 1")},
    };
    for (auto& c : cases) {
        view(temp_file(c.file), c.keys);
        EXPECT_EQ(Pages.back()[0], c.top) << c.name;
    }
}

TEST_F(Filevue, LineEndsTabsAndCuts) {
    struct {
        const char* name;
        std::string file;
        // Just the rows listed are compared. The 300 characters become lines of 255 and 45, the
        // first showing its leading 80; 19 tabs take 76 cells and leave room for four letters.
        std::vector<std::string> rows;
    } cases[] = {
        {"CR LF hidden", "one\r\ntwo\r\n", {padded("one"), padded("two"), padded("<<EOF>>")}},
        {"tab as four spaces", "a\tb\n", {padded("a    b")}},
        {"tabs still cut at 80 cells", std::string(19, '\t') + "abcdefgh\n", {std::string(76, ' ') + "abcd"}},
        {"no line end", "only line", {padded("only line"), padded("<<EOF>>")}},
        {"empty file", "", std::vector<std::string>(25, padded("<<EOF>>"))},
        {"long line split at 255",
         std::string(300, 'q') + "\n",
         {std::string(80, 'q'), padded(std::string(45, 'q'))}},
    };
    for (auto& c : cases) {
        view(temp_file(c.file), {});
        for (size_t r = 0; r < c.rows.size(); r++)
            EXPECT_EQ(Pages[0][r], c.rows[r]) << c.name << " row " << r + 1;
    }
}

TEST_F(Filevue, AKeyDuringDrawingIsActedOnFirst) {
    // Static because the callbacks are plain function pointers, so their lambdas cannot capture;
    // hence also the clearing by hand.
    static std::vector<std::string> puts;
    static std::vector<size_t> puts_at_key;
    puts.clear();
    puts_at_key.clear();
    static std::deque<uint16_t> keys;
    keys = {KEY_DOWN, 27};  // waiting before the first row is drawn
    filevue(
        temp_file(numbered_lines(40)).c_str(), 80, 25,
        [] {
            // Notes how many rows had been drawn when the key was taken, which shows how soon the
            // drawing was broken off.
            puts_at_key.push_back(puts.size());
            uint16_t k = keys.front();
            keys.pop_front();
            return k;
        },
        [] { return (int16_t)!keys.empty(); }, [](const char* text) { puts.push_back(text); },
        [](int16_t, int16_t) {}, nullptr, nullptr, nullptr);
    ASSERT_EQ(puts_at_key.size(), 2u);
    EXPECT_EQ(puts_at_key[0], 1u);  // one row, then the Down
    EXPECT_EQ(puts_at_key[1], 2u);  // the new page starts again from its first row
    EXPECT_EQ(puts[0], padded("line 1"));
    EXPECT_EQ(puts[1], padded("line 2"));
}

TEST_F(Filevue, DefaultKeysComeFromTheBios) {
    // With null callbacks the viewer reads the BIOS buffer. A low byte of 0 marks a key without a
    // character, known by its scan code alone.
    bios_key_store(0x5000);  // Down
    bios_key_store(0x4400);  // F10 leaves
    filevue(temp_file(numbered_lines(40)).c_str(), 80, 25, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr);
    EXPECT_FALSE(bios_key_available());
    EXPECT_EQ(row(1), padded("line 2"));
}

TEST_F(Filevue, MissingFileSaysSoAndWaitsForOneKey) {
    bios_key_store(0x1E61);
    bios_key_store(0x1F73);
    filevue("/nonexistent/readme.zvk", 80, 25, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(row(1), padded("filevue: file '/nonexistent/readme.zvk' not found"));
    EXPECT_EQ(row(2), padded("Press any key..."));
    EXPECT_EQ(bios_key_read(), 0x1F73);  // only one key was read
}

TEST_F(Filevue, EverythingTakenIsGivenBack) {
    uint32_t before = dos_farcoreleft();
    view(temp_file(numbered_lines(100, 60)), {KEY_PGDN});
    // The free memory must match to the byte, so a single line left allocated would show.
    EXPECT_EQ(dos_farcoreleft(), before);
    EXPECT_EQ(fv_textstrs, nullptr);
}

TEST_F(Filevue, LoaderCountsLongAndBinaryLines) {
    struct {
        const char* name;
        std::string file;
        // 100,000 characters in pieces of 255 make 392 full lines and a rest, so 393. In the
        // binary file the first two lines hold four bytes each but count as two, up to the NUL and
        // the CR; the lone NUL at the end is the third line.
        int16_t lines, longest;
    } cases[] = {
        {"100,000 characters", std::string(100000, 'z'), 393, 255},
        {"binary", std::string("\x01\x02\0\xff\n\x7f\x80\r\x90\n", 10) + std::string(1, '\0'), 3, 2},
        {"CR LF", "ab\r\ncdef\r\n", 2, 4},
    };
    for (auto& c : cases) {
        filevue_load(temp_file(c.file).c_str());
        EXPECT_EQ(fv_lines, c.lines) << c.name;
        EXPECT_EQ(fv_longest, c.longest) << c.name;
    }
}

TEST(FilevueLimits, AtMost32767LinesAreKept) {
    MachineConfig config;
    // Enough memory for the limit on lines, the largest int16_t, to stop the load before the heap
    // does.
    config.heap_budget_bytes = 4u << 20;
    start_test_machine(config);
    filevue_load(temp_file(numbered_lines(40000)).c_str());
    EXPECT_EQ(fv_lines, 32767);
    EXPECT_STREQ(fv_textstrs[32766], "line 32767");
}

TEST(FilevueLimits, AFileTooBigForTheHeapEndsWithItsClue) {
    std::string path = testing::TempDir() + "fv_big_" + std::to_string(getpid()) + ".txt";
    {
        // The block closes the file, a little over 50 MB, before the child process opens it.
        std::ofstream out(path, std::ios::binary);
        std::string chunk;
        while (chunk.size() < (1u << 20))
            chunk += "a line of text that is repeated over and over again in a big file\n";
        for (int i = 0; i < 50; i++) out << chunk;
    }
    EXPECT_EXIT(
        {
            start_test_machine();
            filevue(path.c_str(), 80, 25, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        },
        ::testing::ExitedWithCode(10), "no mem\nclue:'fv: textstrs'");
    std::remove(path.c_str());
}

TEST(FilevueLimits, NoMemoryEndsWithTheClueOfWhatFailed) {
    struct {
        // Which allocation is refused, counted from 1 after the machine has started; the clue
        // names the buffer that was being asked for.
        int fail_at;
        const char* clue;
    } cases[] = {
        {1, "fv:tmp"}, {2, "fv:tmp"}, {3, "filevue: oneline"}, {4, "fv_textstrs"}, {5, "fv: textstrs"}};
    std::string path = temp_file(numbered_lines(3));
    for (auto& c : cases) {
        // Static so that the hook, a lambda without captures, can read it.
        static int fail_at;
        fail_at = c.fail_at;
        EXPECT_EXIT(
            {
                start_test_machine();
                heap_set_fail_hook([](uint32_t) {
                    // The hook runs in the child alone, so the count starts at 0 for each case.
                    // Returning false makes the allocation fail.
                    static int n;
                    return ++n != fail_at;
                });
                filevue(path.c_str(), 80, 25, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            },
            ::testing::ExitedWithCode(10), std::string("clue:'") + c.clue + "'");
    }
}
