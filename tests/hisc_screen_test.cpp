// The high-score screens, driven by scripted keys and clicks and read back from the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "frontend/headless/headless.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "tests/test_machine.h"
#include "toolkit/display/vgapal.h"
#include "toolkit/display/vgaprn.h"
#include "toolkit/services/hisc.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector and no error of its own.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A string already n long or longer comes back unchanged; without the comparison the unsigned
// subtraction would wrap to a huge count.
std::string pad(const std::string& s, size_t n) {
    return s + std::string(n > s.size() ? n - s.size() : 0, ' ');
}

// Byte offsets into a dump file: the video mode, the 320 x 200 picture and, right behind its 64000
// bytes, the text screen's cells.
constexpr size_t kDumpMode = 8, kDumpFrame = 777, kDumpText = 777 + 64000;

// Installed as the machine's quit hook by SetUp. _exit ends the whole test process at once, so the
// remaining tests do not run and TearDown does not remove the temporary directory.
void quit_is_a_failure() {
    std::fprintf(stderr, "FAIL: the screen still waited when the script was over\n");
    _exit(3);
}

// Reads text off the screen by the narrow font's own glyphs, as the printer draws them.
class ScreenReader {
public:
    // Draws each printable character alone in the top left cell of a cleared screen and files its
    // pixel pattern under that character. If two glyphs look the same, emplace keeps the lower
    // code. It overwrites the screen and leaves it black, and its font and PrintState settings
    // stay in force.
    void learn() {
        uint8_t* screen = pc_segment(kSegVga);
        vgaprn_font_builtin(vgaprn_font_narrow);
        PrintState.opaque = 1;
        PrintState.foreground = 15;
        PrintState.background = 0;
        for (int c = 32; c < 127; c++) {
            std::memset(screen, 0, 64000);
            vgaprn_gotoxy(1, 1);
            vgaprn_putc(static_cast<uint16_t>(c));
            masks_.emplace(mask(screen, 1, 1, 0), static_cast<char>(c));
        }
        std::memset(screen, 0, 64000);
    }
    // Column and row count from 1. The background must be the colour behind the text, since any
    // other pixel counts as ink. A cell that matches no glyph reads as '?', the same as a real
    // question mark.
    std::string read(const Bytes& dump, int column, int row, int n, uint8_t background = 0) const {
        // 95 characters are drawn, and a few may look alike; far fewer distinct patterns would
        // mean the font drew nothing useful and the text comparisons would prove little.
        if (masks_.size() < 90) ADD_FAILURE() << "the narrow font draws no distinct glyphs";
        std::string text;
        for (int i = 0; i < n; i++) {
            auto it = masks_.find(mask(dump.data() + kDumpFrame, column + i, row, background));
            text += it == masks_.end() ? '?' : it->second;
        }
        return text;
    }

private:
    // Cuts out a cell 6 pixels wide and 8 high, row by row. Column 17, row 2 starts at x = 96, y =
    // 8, which is offset 8 * 320 + 96 = 2656. Only ink or no ink is kept, so text in another
    // colour still matches the learned glyphs.
    static std::vector<bool> mask(const uint8_t* frame, int column, int row, uint8_t background) {
        std::vector<bool> m;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 6; x++)
                m.push_back(frame[((row - 1) * 8 + y) * 320 + (column - 1) * 6 + x] != background);
        return m;
    }
    // Each key is the 48 ink flags of one cell.
    std::map<std::vector<bool>, char> masks_;
};

class HiscScreen : public ::testing::Test {
protected:
    // Each test gets an empty directory of its own. The directory has to exist before the machine
    // starts, because the printer file's path goes into the configuration.
    void SetUp() override {
        MachineConfig config;
        char pattern[] = "/tmp/zvk-hiscs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        config.printer_file = (dir_ / "printer.txt").string();
        start_test_machine(config);
        machine_set_quit_hook(quit_is_a_failure);
        // The old directory is remembered for TearDown. From here on relative names, such as the
        // score file and the dumps, land in the temporary directory.
        old_ = fs::current_path();
        fs::current_path(dir_);
        std::strcpy(hisc_file_name, "zvkhis.dat");
        // Passing null undefines a variable. With these gone, USER alone decides the user ID,
        // which the name entry test expects to be tester.
        for (const char* name : {"MAIL_NAME", "USERID", "UID", "NETID"}) dos_putenv(name, nullptr);
        dos_putenv("USER", "tester");
        PcRegs regs;
        // Interrupt 10h with AX = 13h selects the 320 x 200 mode with 256 colours. This must come
        // before learn, which draws into that screen.
        regs.ax = 0x13;
        pc_int86(0x10, regs);
        reader_.learn();
    }
    // The frontend is detached while frontend_ still owns it, and the old directory is restored
    // before the temporary one is deleted. The error code keeps a failed removal from throwing.
    void TearDown() override {
        machine_set_frontend(nullptr);
        fs::current_path(old_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs a mode with a script whose ticks count from now.
    void run(uint16_t mode, const std::string& script) {
        uint32_t now = machine_ticks_since_start();
        std::istringstream in(script);
        std::string line, shifted;
        uint32_t last = now;
        while (std::getline(in, line)) {
            // Only the number before the first space changes: with now at 500, "3 tap Esc" becomes
            // "503 tap Esc". Empty lines and lines without a space are dropped.
            size_t space = line.find(' ');
            if (line.empty() || space == std::string::npos) continue;
            last = now + static_cast<uint32_t>(std::stoul(line.substr(0, space)));
            shifted += std::to_string(last) + line.substr(space) + "\n";
        }
        FrontendOptions options;
        options.headless = true;
        std::string error;
        ASSERT_TRUE(script_parse(shifted, "test", options.script, error)) << error;
        options.has_tick_limit = true;
        options.tick_limit = last + 60;
        auto frontend = std::make_unique<ScriptFrontend>(options.script);
        machine_set_frontend(frontend.get());
        // The new frontend is attached before this assignment destroys the one from an earlier
        // run, so the machine is not left pointing at a deleted object when a test calls run
        // repeatedly.
        frontend_ = std::move(frontend);
        // Returns only once the screen has closed, so whatever a test checks after run is the
        // state the screen left behind. Dumps in the script are the way to see it while it is
        // open.
        hisc_screen(mode);
    }
    // The stored table with its play counter, as the screens will load it.
    void prepare(uint32_t plays) {
        hisc_setup();
        // Counts the games before the one under test: after prepare(2) the recorded game is the
        // third, and the counter then reads 3.
        hisc_plays = plays;
        hisc_save();
    }
    std::string text(const std::string& dump, int column, int row, int n, uint8_t background = 0) {
        return reader_.read(read_file(dump), column, row, n, background);
    }
    fs::path dir_, old_;
    ScreenReader reader_;
    std::unique_ptr<ScriptFrontend> frontend_;
};

TEST_F(HiscScreen, HallOfFameShowsTheTableAndGivesTheScreenBack) {
    uint8_t* screen = pc_segment(kSegVga);
    // A row of 320 pixels is no multiple of 251, so neighbouring rows differ and a picture
    // restored with an offset would be noticed.
    for (int i = 0; i < 64000; i++) screen[i] = static_cast<uint8_t>(i % 251);
    vgapal_set(GamePalette, 256, 0);
    Bytes before(screen, screen + 64000);
    // The dump comes two ticks before Esc, while the screen is still open.
    run(HISC_FAME, "3 dump fame.dump\n5 tap Esc\n");
    EXPECT_EQ(Bytes(screen, screen + 64000), before);
    EXPECT_EQ(std::memcmp(vga_dac(), GamePalette, 768), 0);
    EXPECT_EQ(hisc_depth, 0);
    // The directory was empty at the start, so merely viewing the table has created the score
    // file.
    EXPECT_EQ(read_file("zvkhis.dat").size(), HiscFileSize);

    std::string rule(53, '=');
    EXPECT_EQ(text("fame.dump", 1, 1, 53), rule);
    EXPECT_EQ(text("fame.dump", 17, 2, 20), "*** Hall Of Fame ***");
    // Number, score, name padded with the wave behind it, two cells left alone, the date.
    EXPECT_EQ(text("fame.dump", 1, 4, 52), " 1.   10000 " + pad("", 25) + "/   1" + "  " + "06/15/94");
    // Rows 4 to 21 make a page of 18 entries. The widths add up to the 52 characters read: 12 for
    // number and score, 25 for the name, 5 for the wave, 2 untouched and 8 for the date.
    EXPECT_EQ(text("fame.dump", 1, 21, 52), "18.    1500 " + pad("", 25) + "/   1" + "  " + "06/15/94");
    EXPECT_EQ(text("fame.dump", 1, 22, 53), rule);
    EXPECT_EQ(text("fame.dump", 1, 23, 53), std::string(53, ' ')) << "no game yet: no last score";
    EXPECT_EQ(text("fame.dump", 1, 25, 28), "Press any key to continue...");
}

TEST_F(HiscScreen, LastScoreNamesTheLowestSlotHoldingIt) {
    // Several slots of the stock table hold 500, and the last of them, 100, is the one named. 9500
    // stands in slot 2, and 777 is in no slot, so no rank follows it.
    const struct {
        int32_t score;
        const char* line;
    } cases[] = {{500, "Last Game Score:      500 [Ranked #100]"},
                 {9500, "Last Game Score:     9500 [Ranked #2]"},
                 {777, "Last Game Score:      777"}};
    for (const auto& c : cases) {
        hisc_last_score = c.score;
        run(HISC_FAME, "3 dump fame.dump\n5 tap Esc\n");
        EXPECT_EQ(text("fame.dump", 1, 23, 40), pad(c.line, 40));
    }
}

TEST_F(HiscScreen, BrowseKeysStopAtTheEndsOfTheTable) {
    // 100 entries less the 18 on a page make 82 the highest first entry. A page step is 17, so one
    // line stays in view: 10 goes to 27 and 30 to 13. Steps past an end stop there: 70 + 17 = 87
    // becomes 82, and 10 - 17 becomes 0.
    const struct {
        uint16_t first;
        const char* key;
        uint16_t want;
    } cases[] = {{0, "Down", 1},   {82, "Down", 82}, {0, "Up", 0},     {5, "Up", 4},    {70, "PgDn", 82},
                 {10, "PgDn", 27}, {10, "PgUp", 0},  {30, "PgUp", 13}, {40, "Home", 0}, {0, "End", 82}};
    for (const auto& c : cases) {
        hisc_first_shown = c.first;
        run(HISC_FAME, std::string("3 tap ") + c.key + "\n6 tap Esc\n");
        EXPECT_EQ(hisc_first_shown, c.want) << c.first << " " << c.key;
    }
}

TEST_F(HiscScreen, PageDownFrom70ShowsTheLastSlots) {
    hisc_first_shown = 70;
    // The page stops at index 82, which counts from 0 and so shows as number 83. The three digits
    // of 100 leave no room for the dot.
    run(HISC_FAME, "3 tap PgDn\n6 dump last.dump\n8 tap Esc\n");
    EXPECT_EQ(text("last.dump", 1, 4, 12), "83.     500 ");
    EXPECT_EQ(text("last.dump", 1, 21, 12), "100     500 ");
}

TEST_F(HiscScreen, ColumnKeysSwitchWaveAndTime) {
    // The first W and T switch the wave off and the time on, so the name gains the wave's 5
    // columns and the time stands in place of the date. The second pair switches both back, as the
    // flags checked below show.
    run(HISC_FAME, "3 tap W\n5 tap T\n7 dump flags.dump\n9 tap W\n11 tap T\n13 tap Esc\n");
    EXPECT_EQ(text("flags.dump", 1, 4, 52), " 1.   10000 " + pad("", 30) + "  " + "12:00:00");
    EXPECT_EQ(hisc_show_wave, 1);
    EXPECT_EQ(hisc_show_time, 0);
}

TEST_F(HiscScreen, IEndsTheLoopWithoutADiagnosticLevel) {
    dos_putenv("PXV", nullptr);
    run(HISC_FAME, "3 tap I\n");
    EXPECT_EQ(hisc_show_user_id, 0);
}

TEST_F(HiscScreen, IShowsUserIdsAtADiagnosticLevel) {
    dos_putenv("PXV", "1");
    run(HISC_FAME, "3 tap I\n5 dump ids.dump\n7 tap Esc\n");
    EXPECT_EQ(hisc_show_user_id, 1);
    // The stock entries show "-" as their user ID in the name's 25 columns, and the wave keeps its
    // place behind it.
    EXPECT_EQ(text("ids.dump", 13, 4, 30), "-" + pad("", 24) + "/   1");
}

TEST_F(HiscScreen, ClicksEndTheBrowseLoop) {
    for (const char* button : {"left", "right"}) {
        uint32_t start = machine_ticks_since_start();
        // The Esc at tick 40 is a fallback: if the click is ignored, the screen still closes and
        // the time check below fails instead of the test waiting on.
        run(HISC_FAME, std::string("3 mdown ") + button + "\n8 mup " + button + "\n40 tap Esc\n");
        EXPECT_LT(machine_ticks_since_start(), start + 40) << button << " click did not end the loop";
    }
}

TEST_F(HiscScreen, BlankTextScreenRunsTheLoopAndComesBack) {
    uint8_t* screen = pc_segment(kSegVga);
    std::memset(screen, 9, 64000);
    // Ctrl-T brings up the blank text screen. The Esc at 10 only leads back to the table, as the
    // dump at 12 shows, and the one at 14 ends the loop.
    run(HISC_FAME,
        "3 down Ctrl\n4 tap T\n5 up Ctrl\n8 dump text.dump\n10 tap Esc\n12 dump back.dump\n14 tap Esc\n");
    Bytes text_dump = read_file("text.dump");
    ASSERT_EQ(text_dump[kDumpMode], 0x03);
    // The odd bytes of the 80 x 25 cells are their attributes. With 0, black on black, a cell
    // looks blank whatever character it holds.
    for (size_t i = 1; i < 4000; i += 2) ASSERT_EQ(text_dump[kDumpText + i], 0) << "cell " << i / 2;
    Bytes back = read_file("back.dump");
    EXPECT_EQ(back[kDumpMode], 0x13);
    EXPECT_EQ(text("back.dump", 17, 2, 20), "*** Hall Of Fame ***");
    EXPECT_EQ(vga_mode(), 0x13);
    for (int i = 0; i < 64000; i++) ASSERT_EQ(screen[i], 9);
}

TEST_F(HiscScreen, PrintoutsGoToThePrinter) {
    hisc_setup();
    HighScoreEntry& e = HighScoreTable[0];
    std::strcpy(e.name, "Ada");
    std::strcpy(e.extra, "[bombs:3]");
    e.wave = 7;
    e.date = static_cast<uint32_t>(kFixedStartTimeS + 3723);  // 1994-06-15 13:02:03
    fs::remove("zvkhis.dat");   // a save would enter the changed slot beside the file's own
    hisc_save();
    // Ctrl-L and Ctrl-E in the browse loop, then Esc.
    run(HISC_FAME, "3 down Ctrl\n4 tap L\n5 tap E\n6 up Ctrl\n9 tap Esc\n");
    // Printer output has to be flushed before the file is read, or its tail could be missing.
    dos_prn_flush();
    Bytes bytes = read_file((dir_ / "printer.txt").string());
    std::string out(bytes.begin(), bytes.end());

    std::string plain_head =
        "High score listing from file:  zvkhis.dat\n\nPrintout dated:  06/15/94\n"
        "\nNo.   Score         Name/Description         Wave       Date/Time     "
        "\n==== ======= ============================== ====== ===================";
    std::string row1 = "\n 1:    10000 " + pad("Ada", 30) + "     7  06/15/94 - 13:02:03";
    std::string row100 = "\n100:      500 " + pad("", 30) + "     1  06/15/94 - 12:00:00";
    std::string end = "\n\n**** End Of High Score List.\n";
    // These three bytes open the second listing, so they mark where the plain one ends; split + 3
    // skips them.
    size_t split = out.find("\x0f\x1b\x30");
    ASSERT_NE(split, std::string::npos) << out;
    std::string plain = out.substr(0, split), extra = out.substr(split + 3);
    EXPECT_EQ(plain.substr(0, plain_head.size()), plain_head);
    EXPECT_NE(plain.find(row1 + "\n 2:"), std::string::npos) << plain;
    EXPECT_NE(plain.find(row100 + end), std::string::npos);
    // The exact length shows that nothing stands between or after the rows. Number 100 has one
    // digit more than the two-column field the other rows use, hence the extra 1.
    EXPECT_EQ(plain.size(), plain_head.size() + 100 * row1.size() + 1 + end.size()) << "row 100 is one wider";

    EXPECT_EQ(extra.substr(0, 8), "[Extra] ");
    EXPECT_NE(extra.find("Date/Time" + pad("", 7) + "Extra Information\n"), std::string::npos);
    EXPECT_NE(extra.find(std::string(19, '=') + " " + std::string(26, '=') + "\n"), std::string::npos);
    EXPECT_NE(extra.find(row1 + " [bombs:3]\n"), std::string::npos);
    // An entry without extra text still prints the separating space, which therefore stands right
    // before the closing lines.
    EXPECT_NE(extra.find(row100 + " " + end), std::string::npos);
}

TEST_F(HiscScreen, ADoctoredFileSendsThePrinterNoControlCodes) {
    hisc_setup();
    // The literals are split because a hex escape swallows every hex digit that follows: "\x9b2J"
    // would read the 2 as part of the number, and likewise the B after \x7f and the E after \x1b.
    std::strcpy(HighScoreTable[0].name, "A\x1b@\x0c\x9b" "2J\x7f" "B");
    std::strcpy(HighScoreTable[0].extra, "\x1b" "E\r\x07" "x");
    hisc_save();
    hisc_print(1);
    dos_prn_flush();
    Bytes bytes = read_file((dir_ / "printer.txt").string());
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), (Bytes{0x0F, 0x1B, 0x30})) << "the listing's own codes stay";
    // Past the three leading codes, only newlines and printable ASCII may reach the printer. Each
    // other byte of the name and the extra text turns into one '?', which keeps the length and
    // makes the results below predictable.
    for (size_t i = 3; i < bytes.size(); i++)
        EXPECT_TRUE(bytes[i] == '\n' || (bytes[i] >= 32 && bytes[i] < 127)) << "byte " << i << ": " << int(bytes[i]);
    std::string out(bytes.begin(), bytes.end());
    EXPECT_NE(out.find(" A?@??2J?B "), std::string::npos) << out;
    EXPECT_NE(out.find(" ?E??x\n"), std::string::npos) << out;
}

TEST_F(HiscScreen, NameEntryPutsTheGameInItsRank) {
    prepare(2);
    hisc_last_score = 5000;
    hisc_last_wave = 3;
    std::strcpy(hisc_last_extra, "[bombs:2]");
    // Ten characters typed from tick 5 need about 20 ticks even at two ticks each, so Enter at 30
    // comes after the last one.
    run(HISC_RECORD, "3 dump congrats.dump\n5 type Zed Zarvok\n30 tap Enter\n");
    EXPECT_EQ(text("congrats.dump", 10, 2, 18), "Congratulations!!!");
    EXPECT_EQ(text("congrats.dump", 4, 5, 47), "Your score of 5000 ranks #12 among the top 100!");
    EXPECT_EQ(text("congrats.dump", 8, 12, 23), "Please enter your name:");
    EXPECT_EQ(text("congrats.dump", 1, 24, 53), std::string(53, ' ')) << "the 3rd game shows no total";

    EXPECT_EQ(hisc_plays, 3u);
    // Loading again replaces what is in memory, so the checks from here on test what was written
    // to the file.
    hisc_load();
    EXPECT_EQ(hisc_plays, 3u);
    // Index 11 is rank 12: slot 11 already holds 5000, and a new score goes below older equal
    // ones.
    const HighScoreEntry& e = HighScoreTable[11];
    EXPECT_STREQ(e.name, "Zed Zarvok");
    EXPECT_EQ(e.score, 5000);
    EXPECT_EQ(e.wave, 3);
    EXPECT_STREQ(e.extra, "[bombs:2]");
    EXPECT_STREQ(e.user_id, "tester");
    EXPECT_EQ(HighScoreTable[10].score, 5000) << "the older equal score stays above";
    EXPECT_STREQ(HighScoreTable[10].name, "");
    EXPECT_EQ(HighScoreTable[99].score, 500);
}

TEST_F(HiscScreen, EveryFourthRankedGameShowsTheTotal) {
    prepare(3);
    hisc_last_score = 20000;
    run(HISC_RECORD, "3 dump congrats.dump\n5 tap Esc\n");
    EXPECT_EQ(text("congrats.dump", 1, 23, 53), std::string(53, '='));
    // Each game counts as a quarter saved, so the 4 games after prepare(3) make $1.00.
    EXPECT_EQ(text("congrats.dump", 1, 24, 49), "Total of 4 games played which equals $1.00 saved.");
    // Rank 1 gets a remark; slot 1 had no name to beat.
    std::string remark = text("congrats.dump", 4, 7, 33);
    EXPECT_TRUE(remark == pad("Can you beat that score again?", 33) ||
                remark == pad("New top scorer on the charts!", 33) ||
                remark == "The old top scorer falls at last!")
        << remark;
}

TEST_F(HiscScreen, NoNameGivesAStockNameNotOnTheFirstPage) {
    // Two ways to give no name: leaving with Esc, and entering nothing but spaces.
    const char* scripts[] = {"5 tap Esc\n", "5 tap Space\n7 tap Space\n9 tap Enter\n"};
    for (const char* script : scripts) {
        // The second script must not start from the file the first one left, so the table is built
        // afresh.
        fs::remove("zvkhis.dat");
        hisc_setup();
        // The first page already holds most stock names.
        for (int i = 0; i < 18; i++) std::strcpy(HighScoreTable[i].name, hisc_stock_names[i * 2]);
        // Removed again so that hisc_save writes the table as changed above and does not merge it
        // with the stored one.
        fs::remove("zvkhis.dat");
        hisc_save();
        hisc_last_score = 600;
        run(HISC_RECORD, script);
        hisc_load();
        // 600 lands at index 19, rank 20, which lies beyond the 18 entries of the first page whose
        // names must not be reused.
        const char* name = HighScoreTable[19].name;
        bool stock = false;
        for (const char* s : hisc_stock_names) stock |= std::strcmp(s, name) == 0;
        EXPECT_TRUE(stock) << name;
        for (int i = 0; i < 18; i++) EXPECT_STRNE(HighScoreTable[i].name, name);
        EXPECT_EQ(HighScoreTable[19].score, 600);
    }
}

TEST_F(HiscScreen, AGameThatDoesNotRankIsStillCounted) {
    prepare(0);
    // Equal to the lowest score in the table. Since older equal scores stay above, the game falls
    // off the end and gets no rank.
    hisc_last_score = 500;
    // With no keys in the script, the screen must return by itself without asking for anything.
    run(HISC_RECORD, "");
    Bytes file = read_file("zvkhis.dat");
    ASSERT_EQ(file.size(), HiscFileSize);
    // The file ends in two little-endian 32-bit values, both 1 after the first counted game.
    EXPECT_EQ(Bytes(file.end() - 8, file.end()), (Bytes{1, 0, 0, 0, 1, 0, 0, 0}));
    hisc_load();
    for (int i = 0; i < HighScoreMax; i++) EXPECT_STREQ(HighScoreTable[i].name, "");
}

TEST_F(HiscScreen, Every40thGameShowsTheSavings) {
    // The game being recorded counts too: 39 + 1 = 40 quarters make $10.00, and 79 + 1 = 80 make
    // $20.00.
    const struct {
        uint32_t plays;
        const char* line;
    } cases[] = {{39, "You have now saved $10.00 in"}, {79, "You have now saved $20.00 in"}};
    for (const auto& c : cases) {
        prepare(c.plays);
        // Too low to rank, so the message must appear without a place in the table.
        hisc_last_score = 100;
        // Any start other than 0 will do; it lets the last check see that recording a game returns
        // the list to its top.
        hisc_first_shown = 9;
        run(HISC_RECORD, "3 dump hey.dump\n25 tap Space\n");
        EXPECT_EQ(text("hey.dump", 10, 8, 29), "*** HEY!!!  Guess what??? ***");
        EXPECT_EQ(text("hey.dump", 10, 12, 28), c.line);
        EXPECT_EQ(text("hey.dump", 10, 13, 30), "quarters by playing this game!");
        EXPECT_EQ(text("hey.dump", 10, 20, 16), "Press any key...");
        EXPECT_EQ(hisc_plays, c.plays + 1);
        EXPECT_EQ(hisc_first_shown, 0);
    }
}

TEST_F(HiscScreen, UserIdIsTheFirstVariableDefined) {
    // MAIL_NAME comes before USER and USER before NETID. Being defined is what counts: an empty
    // USER is returned as an empty ID and NETID is not tried. The other names SetUp cleared stay
    // undefined, so they cannot decide a case.
    const struct {
        const char* mail;
        const char* user;
        const char* netid;
        const char* want;
    } cases[] = {{nullptr, nullptr, nullptr, "<No ID>"},
                 {nullptr, "bob", nullptr, "bob"},
                 {"mail", "bob", "net", "mail"},
                 {nullptr, nullptr, "net", "net"},
                 {nullptr, "", "net", ""}};
    for (const auto& c : cases) {
        dos_putenv("MAIL_NAME", c.mail);
        dos_putenv("USER", c.user);
        dos_putenv("NETID", c.netid);
        EXPECT_STREQ(hisc_user_id(), c.want);
    }
}

}  // namespace
