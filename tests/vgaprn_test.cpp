// The text printer: fonts, cursor, control codes, line ends, the state stack,
// the blinking cursor and the line editor.
#include "toolkit/display/vgaprn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dos.h"
#include "platform/memory.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"

namespace {

uint8_t* Screen() { return pc_segment(kSegVga); }
// A row is 320 bytes, one byte a pixel, so (10, 20) is byte 20 * 320 + 10 = 6410. Nothing checks
// the range: an x of 320 reads the first pixel of the next row.
uint8_t Pixel(int x, int y) { return Screen()[y * 320 + x]; }

// The colour fields of the print state, to set or compare all at once:
// foreground, background, dot, random low and high, opaque.
using ColourValues = std::tuple<int16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint8_t>;
// Gives a tuple of references, so assigning to it writes the six fields of PrintState and
// comparing it reads them live. A copy kept with auto would still refer to PrintState; store it as
// ColourValues to get a snapshot.
std::tuple<int16_t&, uint16_t&, uint16_t&, uint16_t&, uint16_t&, uint8_t&> Colours() {
    return std::tie(PrintState.foreground, PrintState.background, PrintState.dot_colour, PrintState.random_low,
                    PrintState.random_high, PrintState.opaque);
}

// A 2 x 2 font for 'A' and 'B' with an ink and a dot pixel, upper case only.
char TestStatus[] = ".";
// The glyph is stored row by row: ink and dot above, blank and ink below. The strings are writable
// arrays because the font table holds char* and selecting a font changes its entries, as the first
// test checks on the built-in ones.
char TestGlyphA[] = "*. *";
char TestGlyphB[] = "    ";
char Two[] = "2", SixtyFive[] = "65", Upper[] = "U", None[] = "", TestName[] = "test";
// Laid out like the built-in fonts: status, cell size, first character code, number of characters
// and case flag, then the name in slot 6 and the glyphs from slot 10 on. 'B' is 66, so its glyph
// sits at 10 + 66 - 65 = 11.
char* TestFont[] = {TestStatus, Two, Two, SixtyFive, Two, Upper, TestName, None, None, None, TestGlyphA, TestGlyphB};

// Selecting the wide font gives the tests cells of 8 x 8 and the default colours, 15 on 0 with
// opaque off. It does not move the cursor, so a test that needs a certain position should set it.
class Vgaprn : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        vgaprn_font_builtin(vgaprn_font_wide);
    }
    void Print(const char* text) { vgaprn_puts(text); }
};

// Runs without the fixture, whose SetUp would already have selected the wide font: the status "."
// can be seen only before the first selection, which turns it into "I".
TEST(VgaprnFonts, BothBuiltinFontsAreCompleteAndDistinct) {
    struct Case {
        char** font;
        uint16_t width;
        const char* name;
    } cases[] = {{vgaprn_font_wide, 8, "Vic-20"}, {vgaprn_font_narrow, 6, "TRS-80 Model 100"}};
    start_test_machine();
    for (const Case& c : cases) {
        EXPECT_STREQ(c.font[0], ".");
        vgaprn_font_builtin(c.font);
        EXPECT_STREQ(c.font[0], "I");
        EXPECT_STREQ(c.font[6], c.name);
        EXPECT_EQ(PrintState.cell_width, c.width);
        EXPECT_EQ(PrintState.cell_height, 8);
        EXPECT_EQ(PrintState.first_char, 32);
        EXPECT_EQ(PrintState.char_count, 96);
        EXPECT_EQ(PrintState.upper_only, 0);
        std::set<std::string> shapes;
        for (int ch = 32; ch < 128; ch++) {
            const char* glyph = c.font[10 + ch - 32];
            // The length is given because a converted glyph is full of zero bytes, which would end
            // a C string at once. It is 64 bytes for the wide font and 48 for the narrow one.
            std::string shape(glyph, glyph + c.width * 8);
            int ink = 0;
            for (char v : shape) {
                ASSERT_TRUE(v == 0 || v == 1) << c.name << " char " << ch;
                ink += v;
            }
            // The space must be the one glyph without ink. A blank glyph for another character, or
            // ink in the space, fails here.
            EXPECT_EQ(ink == 0, ch == 32) << c.name << " char " << ch;
            EXPECT_TRUE(shapes.insert(shape).second) << c.name << " char " << ch << " repeats a glyph";
        }
        // A second selection converts nothing again.
        std::string before(c.font[10 + 'A' - 32], c.width * 8);
        vgaprn_font_builtin(c.font);
        EXPECT_EQ(std::string(c.font[10 + 'A' - 32], c.width * 8), before);
    }
}

TEST_F(Vgaprn, FontSelectionResetsColoursButKeepsTheCursor) {
    // These values differ from the default in each of the six fields, so a field that the reset
    // skips is noticed. The cursor values 17 and 23 are no multiple of 6 or 8, so rounding to a
    // cell would show as well.
    Colours() = ColourValues{3, 4, 5, 1, 2, 1};
    PrintState.cursor_x = 17;
    PrintState.cursor_y = 23;
    vgaprn_font_builtin(nullptr);   // ignored
    EXPECT_EQ(Colours(), ColourValues(3, 4, 5, 1, 2, 1));
    vgaprn_font_builtin(vgaprn_font_narrow);
    EXPECT_EQ(Colours(), ColourValues(15, 0, 8, 7, 8, 0));
    EXPECT_EQ(PrintState.cursor_x, 17);
    EXPECT_EQ(PrintState.cursor_y, 23);
}

// The cursor is kept in pixels: (column - 1) * cell width and (row - 1) * cell height, with
// anything below 1 taken as 1. Column 53 of the narrow font is 52 * 6 = 312, the same pixel as
// column 40 of the wide one, 39 * 8.
TEST_F(Vgaprn, GotoxyCountsCellsFromOne) {
    struct Case {
        char** font;
        int16_t column, row;
        uint16_t x, y;
    } cases[] = {
        {vgaprn_font_wide, 0, 0, 0, 0},      {vgaprn_font_wide, 1, 1, 0, 0},
        {vgaprn_font_wide, -5, 3, 0, 16},    {vgaprn_font_wide, 40, 25, 312, 192},
        {vgaprn_font_narrow, 53, 25, 312, 192}, {vgaprn_font_narrow, 2, 1, 6, 0},
    };
    for (const Case& c : cases) {
        vgaprn_font_builtin(c.font);
        vgaprn_gotoxy(c.column, c.row);
        EXPECT_EQ(PrintState.cursor_x, c.x) << c.column << "," << c.row;
        EXPECT_EQ(PrintState.cursor_y, c.y) << c.column << "," << c.row;
    }
}

// Column 5 of row 3 is the pixel (32, 16). A carriage return and a line feed each start a new
// line, so "\r\n" goes down two cells, from 16 to 32. "AB\b" ends at 32 + 2 * 8 - 8 = 40.
TEST_F(Vgaprn, LineEndsAndBackspace) {
    struct Case {
        int16_t column;
        const char* text;
        uint16_t x, y;
    } cases[] = {
        {5, "\n", 0, 24},
        {5, "\r\n", 0, 32},
        {5, "AB", 48, 16},
        {5, "AB\b", 40, 16},
        {1, "\b", 0, 16},       // at the margin: nothing happens
        {1, "\b\bA", 8, 16},
    };
    for (const Case& c : cases) {
        std::memset(Screen(), 9, 64000);
        PrintState.opaque = 1;
        PrintState.background = 0;
        vgaprn_gotoxy(c.column, 3);
        Print(c.text);
        EXPECT_EQ(PrintState.cursor_x, c.x) << c.text;
        EXPECT_EQ(PrintState.cursor_y, c.y) << c.text;
    }
    // The backspace printed a space over the B: its cell is all background.
    std::memset(Screen(), 9, 64000);
    vgaprn_gotoxy(5, 3);
    // Opaque must be on for this check: a transparent space draws nothing, and the ink of the B
    // would stay in the cell.
    PrintState.opaque = 1;
    Print("AB\b");
    for (int y = 16; y < 24; y++)
        for (int x = 40; x < 48; x++) ASSERT_EQ(Pixel(x, y), 0) << x << "," << y;
    // A backspace at the margin drew nothing.
    std::memset(Screen(), 9, 64000);
    vgaprn_gotoxy(1, 3);
    Print("\b");
    // With opaque still on, a printed space would have turned this pixel to 0, so the 9 shows that
    // nothing was drawn.
    EXPECT_EQ(Pixel(0, 16), 9);
}

TEST_F(Vgaprn, InkDotAndBlankPixelsByMode) {
    vgaprn_font_builtin(TestFont);
    // Transparent printing gives a dot pixel its own colour, 6, and leaves a blank one as it was,
    // 9. Opaque printing draws the dot in the foreground, 4, and the blank in the background, 5.
    struct Case {
        uint8_t opaque;
        uint8_t ink, dot, blank;   // colours at the glyph's three kinds of pixel
    } cases[] = {{0, 4, 6, 9}, {1, 4, 4, 5}};
    for (const Case& c : cases) {
        std::memset(Screen(), 9, 64000);
        PrintState.foreground = 4;
        PrintState.background = 5;
        PrintState.dot_colour = 6;
        PrintState.opaque = c.opaque;
        PrintState.cursor_x = 10;
        PrintState.cursor_y = 20;
        vgaprn_putc('a');   // upper case only: drawn as A
        EXPECT_EQ(Pixel(10, 20), c.ink);
        EXPECT_EQ(Pixel(11, 20), c.dot);
        EXPECT_EQ(Pixel(10, 21), c.blank);
        EXPECT_EQ(Pixel(11, 21), c.ink);
        EXPECT_EQ(PrintState.cursor_x, 12);
    }
    // Characters the font lacks draw nothing and leave the cursor.
    for (uint16_t ch : {(uint16_t)'C', (uint16_t)'@', (uint16_t)200, (uint16_t)0xFFC8}) {
        // '@' (64) and 'C' (67) lie just outside the two codes of the font, 65 and 66. 0xFFC8 is
        // what byte 200 becomes when a signed char is widened to 16 bits, so both forms must be
        // turned away.
        std::memset(Screen(), 9, 64000);
        PrintState.cursor_x = 10;
        vgaprn_putc(ch);
        EXPECT_EQ(PrintState.cursor_x, 10) << ch;
        EXPECT_EQ(Pixel(10, 20), 9) << ch;
        EXPECT_EQ(Pixel(12, 20), 9) << ch;
    }
}

TEST_F(Vgaprn, ControlCodesSetColoursModesAndCursor) {
    std::memset(Screen(), 9, 64000);
    // Codes 1, 2 and 3 take one argument each: foreground 5, background 6, opaque 1. Code 4 takes
    // a column and a row counted from 0, unlike vgaprn_gotoxy: 3 and 2 lead to the pixel (24, 16).
    // A pending code of 0 then shows that the last sequence is complete.
    Print("\x01\x05\x02\x06\x03\x01\x04\x03\x02");
    EXPECT_EQ(PrintState.foreground, 5);
    EXPECT_EQ(PrintState.background, 6);
    EXPECT_EQ(PrintState.opaque, 1);
    EXPECT_EQ(PrintState.cursor_x, 24);
    EXPECT_EQ(PrintState.cursor_y, 16);
    EXPECT_EQ(PrintState.pending_code, 0);
    // Codes 5 to 8 swallow their argument.
    Print("\x05Z\x07Z");
    // Had the two Z been printed, the cursor would stand at 24 + 2 * 8 = 40.
    EXPECT_EQ(PrintState.cursor_x, 24);
    for (int i = 0; i < 64000; i++) ASSERT_EQ(Screen()[i], 9) << i;
    // With control codes off the same bytes are characters the font lacks.
    PrintState.control_codes = 0;
    Print("\x01\x07");
    EXPECT_EQ(PrintState.foreground, 5);
    // Line ends are switched off together with the colour codes, so the cursor stays in its row.
    Print("\n");
    EXPECT_EQ(PrintState.cursor_y, 16);
}

TEST_F(Vgaprn, CodeOneWith255GivesEachCharacterARandomColour) {
    PrintState.random_low = 20;
    PrintState.random_high = 23;
    // A fixed seed makes the run repeatable, so the check for at least three different colours at
    // the end cannot fail by chance.
    dos_srand(7);
    Print("\x01\xff");
    EXPECT_EQ(PrintState.foreground, -1);
    std::memset(Screen(), 0, 64000);
    vgaprn_gotoxy(1, 1);
    // 24 characters of 8 pixels take 192 of the 320 columns, so they stay on one line and
    // character ch starts at x = ch * 8. The screen is 0 and printing is transparent, so a pixel
    // that is not 0 is ink.
    Print("MMMMMMMMMMMMMMMMMMMMMMMM");
    std::set<uint8_t> seen;
    for (int ch = 0; ch < 24; ch++) {
        std::set<uint8_t> mine;
        for (int y = 0; y < 8; y++)
            for (int x = ch * 8; x < ch * 8 + 8; x++)
                if (Pixel(x, y) != 0) mine.insert(Pixel(x, y));
        ASSERT_EQ(mine.size(), 1u) << "char " << ch;
        uint8_t colour = *mine.begin();
        EXPECT_GE(colour, 20);
        EXPECT_LE(colour, 23);
        seen.insert(colour);
    }
    EXPECT_GE(seen.size(), 3u);
}

// vgaprn_puts handles line ends and backspace itself, but not for a byte that follows one of 128
// or more. Column 5 of row 3 is (32, 16): after "\xC8\n" the cursor has not moved, while "A\n"
// goes to (0, 24).
TEST_F(Vgaprn, TheByteAfterACharacterOf128OrMoreGoesStraightToPutc) {
    struct Case {
        const char* text;
        uint16_t x, y;
    } cases[] = {
        {"A\n", 0, 24},
        {"\xC8\n", 32, 16},      // not a line end: a character the font lacks
        {"AB\xC8\b", 48, 16},    // not a backspace: code 8 becomes pending
    };
    for (const Case& c : cases) {
        // A code left pending would take the first byte of the text as its argument. The last case
        // does leave code 8 pending.
        PrintState.pending_code = 0;
        vgaprn_gotoxy(5, 3);
        Print(c.text);
        EXPECT_EQ(PrintState.cursor_x, c.x) << c.text;
        EXPECT_EQ(PrintState.cursor_y, c.y) << c.text;
    }
    EXPECT_EQ(PrintState.prev_char, 8);
    Print("\xC8");
    // The previous character is kept as a signed value: byte 200 is stored as 200 - 256 = -56.
    EXPECT_EQ(PrintState.prev_char, -56);
}

TEST_F(Vgaprn, ClsFillsTheScreenHomesTheCursorAndSetsTheBackground) {
    // The cursor is moved away from the corner first, so that the homing can be seen.
    vgaprn_gotoxy(10, 10);
    Screen()[64000] = 3;   // beyond the picture: untouched
    vgaprn_cls(42);
    for (int i = 0; i < 64000; i++) ASSERT_EQ(Screen()[i], 42) << i;
    EXPECT_EQ(Screen()[64000], 3);
    EXPECT_EQ(PrintState.cursor_x, 0);
    EXPECT_EQ(PrintState.cursor_y, 0);
    EXPECT_EQ(PrintState.background, 42);
}

TEST_F(Vgaprn, PushNarrowFontPrintPopRestoresEverything) {
    EXPECT_EQ(vgaprn_pop(), 0);   // empty stack
    Colours() = ColourValues{3, 4, 5, 9, 10, 1};
    PrintState.control_codes = 0;
    vgaprn_gotoxy(7, 9);
    // A copy of the whole state, taken at column 7, row 9, which is the pixel (48, 64). The checks
    // after both pops compare the cursor with it.
    const PrintStateRecord before = PrintState;

    vgaprn_push();
    vgaprn_font_builtin(vgaprn_font_narrow);
    PrintState.control_codes = 1;
    vgaprn_push();   // nested as the hall of fame does inside a screen
    vgaprn_cls(0);
    vgaprn_gotoxy(1, 1);
    // 53 characters of 6 pixels end at x = 318, the most that fit in a row of 320 without passing
    // its end.
    vgaprn_printf("%s", "=====================================================");
    EXPECT_EQ(PrintState.cursor_x, 318);
    PrintState.foreground = 11;
    EXPECT_NE(vgaprn_pop(), 0);
    EXPECT_EQ(PrintState.cell_width, 6);   // the inner push held the narrow font
    EXPECT_EQ(PrintState.cursor_x, before.cursor_x);
    // The inner push came after the font change, which had set the colours back to their defaults.
    // So the first pop gives foreground 15, and the 3 of the outer state returns with the second.
    EXPECT_EQ(PrintState.foreground, 15);
    EXPECT_NE(vgaprn_pop(), 0);

    EXPECT_EQ(PrintState.font, vgaprn_font_wide);
    EXPECT_EQ(PrintState.cell_width, 8);
    EXPECT_EQ(PrintState.cell_height, 8);
    EXPECT_EQ(PrintState.cursor_x, before.cursor_x);
    EXPECT_EQ(PrintState.cursor_y, before.cursor_y);
    EXPECT_EQ(Colours(), ColourValues(3, 4, 5, 9, 10, 1));
    EXPECT_EQ(PrintState.control_codes, 0);
    // Two pushes and two pops leave the stack empty again, so a further pop reports 0.
    EXPECT_EQ(vgaprn_pop(), 0);
}

// What the cell showed at each poll, and when the poll reports.
std::vector<uint8_t> g_seen;
int g_report_at;
// Counts its calls by the size of g_seen, so a test must clear that vector and set g_report_at
// before it waits. It looks at the top left pixel, which means the blinking cell has to be at (0,
// 0).
int16_t RecordingPoll() {
    g_seen.push_back(Pixel(0, 0));
    return (int)g_seen.size() == g_report_at ? 77 : 0;
}

TEST_F(Vgaprn, BlinkWaitShowsNormalThenInverseOnTicksThenNormalOffTicks) {
    PrintState.foreground = 12;
    PrintState.background = 134;
    PrintState.opaque = 0;
    vgaprn_gotoxy(1, 1);
    g_seen.clear();
    g_report_at = 14;
    // A space has no ink, so the cell shows 134 in normal colours and 12 in inverse. The first
    // poll sees the empty screen and the second the normal cell; then come four polls of 12 and
    // two of 134, twice over: 1 + 1 + 6 + 6 = 14.
    EXPECT_EQ(vgaprn_blink_wait(' ', 4, 2, RecordingPoll), 77);
    // Poll k sees what the previous turn drew, one tick apart.
    const std::vector<uint8_t> expected = {0,  134, 12, 12, 12, 12, 134, 134, 12, 12, 12, 12, 134, 134};
    EXPECT_EQ(g_seen, expected);
    EXPECT_EQ(Pixel(0, 0), 134);   // the last drawing is in the normal colours
    EXPECT_EQ(Pixel(7, 7), 134);
    EXPECT_EQ(PrintState.foreground, 12);
    EXPECT_EQ(PrintState.background, 134);
    EXPECT_EQ(PrintState.opaque, 0);
    EXPECT_EQ(PrintState.cursor_x, 0);
}

TEST_F(Vgaprn, BlinkWaitWithoutACharacterPutsTheCellBack) {
    // The pattern differs from pixel to pixel, from 40 at the top left to 54 at the bottom right.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) Screen()[y * 320 + x] = (uint8_t)(40 + x + y);
    PrintState.foreground = 12;
    g_seen.clear();
    g_report_at = 4;
    // With character 0 the normal look is a block of the foreground colour and the inverse look is
    // the saved cell. The wait ends on the normal look, so the block, and not the old cell, is on
    // the screen afterwards.
    vgaprn_blink_wait(0, 2, 2, RecordingPoll);
    const std::vector<uint8_t> expected = {40, 12, 40, 40};   // filled, then the saved cell
    EXPECT_EQ(g_seen, expected);
    EXPECT_EQ(Pixel(0, 0), 12);
    EXPECT_EQ(Pixel(7, 7), 12);
}

// Scripted keys for the line editor. The poll reports Esc once the script is
// used up, so a test that forgets its last key ends instead of waiting.
std::vector<uint16_t> g_keys;
size_t g_next;
int16_t KeyReady() { return g_next < g_keys.size(); }
// This is the one helper that moves g_next on; the other two only look at it. A test sets g_keys
// and puts g_next back to 0 before it starts the editor.
uint16_t KeyRead() { return g_next < g_keys.size() ? g_keys[g_next++] : 0; }
int16_t KeyPoll() { return g_next < g_keys.size() ? 1 : 27; }

// Turns typed text into key codes and ends it with Enter unless another tail is given, such as
// {27} to leave with Esc.
std::vector<uint16_t> Keys(const std::string& typed, std::vector<uint16_t> tail = {13}) {
    std::vector<uint16_t> keys(typed.begin(), typed.end());
    keys.insert(keys.end(), tail.begin(), tail.end());
    return keys;
}

TEST_F(Vgaprn, InputEditsTheTextByFlagsAndKeys) {
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    struct Case {
        const char* name;
        std::string start;
        // The low bits choose what may be typed: 1 letters, 2 digits, 4 other characters with the
        // space, 8 the space alone. That is why "a1 b!" gives "ab" with 1, but "a b" with 1 | 8.
        // The bits from 0x100 up change how the editor behaves.
        uint16_t length, flags;
        std::vector<uint16_t> keys;
        std::string text;
        uint16_t result;
    } cases[] = {
        {"name entry", "", 30, 255, Keys("Hi there, #1!"), "Hi there, #1!", 13},
        {"insert at start", "abc", 30, 255, Keys("x"), "xabc", 13},
        {"full field drops the last", full, 30, 255,
         {KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'x', 13}, "ABCDExFGHIJKLMNOPQRSTUVWXYZ012", 13},
        {"typing after the 30th is ignored", full, 30, 255, {KEY_END, 'q', 'r', 13}, full, 13},
        {"bit 11 ends with the overflowing key", full, 30, 255 | 0x800, {KEY_END, 'q'}, full, 'q'},
        {"Esc keeps the text", "", 30, 255, Keys("abc", {27}), "abc", 27},
        {"letters only", "", 30, 1, Keys("a1 b!"), "ab", 13},
        {"digits only", "", 30, 2, Keys("a1 b!2"), "12", 13},
        {"others take the space", "", 30, 4, Keys("a1 b!"), " !", 13},
        {"bit 3 space", "", 30, 1 | 8, Keys("a1 b!"), "a b", 13},
        {"upper case", "", 30, 1 | 0x100, Keys("aBc"), "ABC", 13},
        {"lower case", "", 30, 1 | 0x200, Keys("aBc"), "abc", 13},
        {"bit 12 starts at the end", "abc", 30, 255 | 0x1000, Keys("d"), "abcd", 13},
        {"bit 13 first key empties", "abc", 30, 255 | 0x2000, Keys("xy"), "xy", 13},
        {"bit 13 only for the first key", "abc", 30, 255 | 0x2000, {KEY_RIGHT, KEY_HOME, 'x', 13}, "xabc", 13},
        {"bit 14 overwrites", "abc", 30, 255 | 0x4000, Keys("xy"), "xyc", 13},
        {"overwrite appends past the end", "ab", 30, 255 | 0x4000, {KEY_END, 'c', 'd', 13}, "abcd", 13},
        {"Insert toggles the mode", "abc", 30, 255 | 0x4000, {KEY_INS, 'x', 13}, "xabc", 13},
        {"backspace", "abc", 30, 255, {KEY_END, 8, 13}, "ab", 13},
        {"backspace at the start", "abc", 30, 255, {8, 13}, "abc", 13},
        {"delete", "abc", 30, 255, {KEY_RIGHT, KEY_DEL, 13}, "ac", 13},
        {"delete at the end", "abc", 30, 255, {KEY_END, KEY_DEL, 13}, "abc", 13},
        {"left and right stop at the ends", "ab", 30, 255,
         {KEY_LEFT, 'x', KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, KEY_RIGHT, 'y', 13}, "xaby", 13},
        {"other keys ignored", "ab", 30, 255, {KEY_F1 - 1, 0x7F, 3, 'c', 13}, "cab", 13},
        {"F5 accepts", "ab", 30, 255, {KEY_F5}, "ab", 13},
        {"Up accepts", "ab", 30, 255, {KEY_UP}, "ab", 13},
        {"Page Down accepts", "ab", 30, 255, {KEY_PGDN}, "ab", 13},
        {"too long a text is cut", "abcdef", 4, 255, {13}, "abcd", 13},
        {"length is at most 58", std::string(70, 'z'), 70, 255, {13}, std::string(58, 'z'), 13},
    };
    for (const Case& c : cases) {
        // The longest start text has 70 characters and its end mark, 71 bytes, which strcpy must
        // find room for here.
        char buffer[80];
        std::strcpy(buffer, c.start.c_str());
        g_keys = c.keys;
        g_next = 0;
        vgaprn_gotoxy(2, 5);
        PrintState.opaque = 0;
        uint16_t result = vgaprn_input(buffer, c.length, c.flags, KeyReady, KeyRead, KeyPoll);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(std::string(buffer), c.text) << c.name;
        // An editor that returned too early would leave keys unread, even where the text and the
        // result happen to match.
        EXPECT_EQ(g_next, c.keys.size()) << c.name;
        EXPECT_EQ(PrintState.opaque, 0) << c.name;
    }
}

// True when the 8 x 8 cell at (x, y) shows ch in colour ink and nothing else.
bool CellShows(int x, int y, char ch, uint8_t ink) {
    const char* glyph = vgaprn_font_wide[10 + ch - 32];
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++)
            if ((Pixel(x + c, y + r) == ink) != (glyph[r * 8 + c] == 1)) return false;
    return true;
}

TEST_F(Vgaprn, InputDrawsTheFieldOpaqueAndHidesWithBit10) {
    struct Case {
        uint16_t flags;
        char shown;
    } cases[] = {{255, 'p'}, {255 | 0x400, '*'}};
    for (const Case& c : cases) {
        std::memset(Screen(), 9, 64000);
        char buffer[40] = "pw";
        g_keys = {13};
        g_next = 0;
        PrintState.foreground = 15;
        PrintState.background = 0;
        // Column 2 of row 5 is the pixel (8, 32). The field has five cells, from x = 8 to 47; the
        // first drawing also paints the cell at 48, and the one at 56 keeps its 9.
        vgaprn_gotoxy(2, 5);
        vgaprn_input(buffer, 5, c.flags, KeyReady, KeyRead, KeyPoll);
        EXPECT_TRUE(CellShows(8, 32, c.shown, 15)) << c.flags;
        // The field is painted: blank cells up to the length, plus one on the first drawing.
        EXPECT_EQ(Pixel(8 + 5 * 8, 32), 0) << c.flags;
        EXPECT_EQ(Pixel(8 + 6 * 8, 32), 9) << c.flags;
    }
}

}  // namespace
