/*
 * Checks how the program ends through ab_exit: its messages, exit status, clue lines, and the
 * screen, keyboard and directory it leaves behind. Since ab_exit does not return, these checks are
 * death tests: a child process starts the machine, sets up a situation and exits, and the parent
 * matches its status and stderr. Machine state is lost with the child, so functions registered
 * with atexit print it to stderr, where it follows the exit message. Environment variables set in
 * the parent reach the child and must be unset before they affect later cases.
 */
#include "toolkit/display/ab.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/timer.h"
#include "platform/vga.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"

namespace {

using ::testing::ExitedWithCode;

// INT 10h takes its function from AH; an 8-bit mode leaves AH at 0, which is the mode set.
void set_mode(uint8_t mode) {
    PcRegs regs;
    regs.ax = mode;
    pc_int86(0x10, regs);
}

// Puts (scan << 8 | character) pairs in the BIOS key buffer.
void type_keys(std::initializer_list<uint16_t> keys) {
    for (uint16_t k : keys) bios_key_store(k);
}

// Expected texts are matched as regular expressions, so special characters get a backslash.
// Without it the parentheses in "log off (esc)" would form a group and not match the printed ones.
std::string escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; p++) {
        if (std::strchr("()[]{}.*+?^$|\\", *p)) out += '\\';
        out += *p;
    }
    return out;
}

TEST(AbExit, EveryCodePrintsItsMessageAndExitsWithIt) {
    struct Case {
        uint16_t code;
        const char* message;
    };
    // The last two codes have no message of their own and exercise the fallback. 300 is printed in
    // full, but an exit status keeps only 8 bits, so the child ends with 300 & FFh = 44.
    const Case cases[] = {
        {10, "\nno mem"},           {15, "\nno mouse"},
        {30, "\nfile not found"},   {31, "\nno match"},
        {40, "\nfile err"},         {50, "\nscrn err"},
        {100, "\nLBM err"},         {105, "\ngeneric err"},
        {111, "\nsvcs bad op"},     {112, "\nsvcs inval struct"},
        {113, "\nsvcs misc err"},   {120, "\nAIL error"},
        {130, "\nEMS error"},       {255, "\nlog off (esc)"},
        {77, "\nunkn abcode = 77"}, {300, "\nunkn abcode = 300"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                start_test_machine();
                type_keys({0x1E61, 0x011B});  // 'a', Esc: code 255 waits for the Esc
                ab_exit(c.code);
            },
            ExitedWithCode(c.code & 0xFF), "^" + escaped(c.message) + "$")
            << c.code;
    }
}

// The pattern "^$" matches only an empty stderr, so even a stray line break fails.
TEST(AbExit, QuitCodesPrintNothingAndExitWithZero) {
    for (uint16_t code : {0, 20}) {
        EXPECT_EXIT(
            {
                start_test_machine();
                ab_exit(code);
            },
            ExitedWithCode(0), "^$")
            << code;
    }
}

TEST(AbExit, ClueLinesFollowInOrder) {
    EXPECT_EXIT(
        {
            start_test_machine();
            AbortClue = "gbl_buffer";
            AbortClueNumber = 41344;
            ab_exit(10);
        },
        ExitedWithCode(10), "^\nno mem\nclue:'gbl_buffer'\nclue:41344$");
    // Code 0 prints nothing by itself, yet the clues that are set still appear, with the second
    // text between the first and the number.
    EXPECT_EXIT(
        {
            start_test_machine();
            AbortClue = "hiscs";
            AbortClue2 = "second";
            AbortClueNumber = 7;
            ab_exit(0);
        },
        ExitedWithCode(0), "^\nclue:'hiscs'\nclue2:'second'\nclue:7$");
}

// The keys before Esc and Esc itself must be consumed, and nothing after it. The exit function
// then peeks at the buffer and finds z still waiting.
TEST(AbExit, LogOffWaitsForEsc) {
    EXPECT_EXIT(
        {
            start_test_machine();
            type_keys({0x1E61, 0x3062, 0x011B, 0x2C7A});  // a, b, Esc, z
            std::atexit(+[] { std::fprintf(stderr, "|next %c", (char)bios_key_peek()); });
            ab_exit(255);
        },
        ExitedWithCode(255), "^\nlog off \\(esc\\)\\|next z$");
}

// Overwriting the caller's buffer shows that the first clue was a copy, which the test then frees.
// Once the hook makes allocation fail, the clue must be the caller's own pointer: EXPECT_EQ
// compares addresses, while EXPECT_STREQ compares text.
TEST(AbClue, KeepsACopyUnlessTheHeapIsShort) {
    start_test_machine();
    char text[32] = "EMM hdl 3 is permanent";
    ab_clue(text);
    std::strcpy(text, "overwritten");
    EXPECT_STREQ(AbortClue, "EMM hdl 3 is permanent");
    dos_farfree(const_cast<char*>(AbortClue));
    heap_set_fail_hook([](uint32_t) { return false; });
    ab_clue(text);
    EXPECT_EQ(AbortClue, text);
}

// What the machine looks like when the exit functions run.
void report_screen() {
    // A row takes 80 * 2 = 160 bytes, so the marker is the first character of row 20. Offsets 1
    // and 3999 are the attributes of the first and last cells of the 25-row page, which shows
    // whether the colour covers all of it.
    const uint8_t* text = pc_segment(kSegColorText);
    std::fprintf(stderr, "|mode %u cursor %04x marker %c attr %u/%u speaker %u", vga_mode(),
                 vga_cursor_shape(), text[20 * 160], text[1], text[3999], speaker_state().port61 & 3);
}

// The first case begins in graphics mode with a tone playing, and the decimal settings 8199 and 30
// must show up as cursor 2007h and attribute 30. The second leaves both unset and expects the
// marker and the cursor shape to survive.
TEST(AbExit, RestoresTextModeCursorAndColour) {
    EXPECT_EXIT(
        {
            start_test_machine();
            set_mode(0x13);
            dos_sound(440);
            dos_putenv("PXVCURSOR", "8199");  // 2007h: hidden
            dos_putenv("PXVCOLOR", "30");
            std::atexit(report_screen);
            ab_exit(77);
        },
        ExitedWithCode(77), "^\nunkn abcode = 77\\|mode 3 cursor 2007 marker   attr 30/30 speaker 0$");
    // Already in text mode the screen keeps what it shows.
    EXPECT_EXIT(
        {
            start_test_machine();
            pc_segment(kSegColorText)[20 * 160] = '#';
            vga_set_cursor_shape(0x0D0E);
            std::atexit(report_screen);
            ab_exit(0);
        },
        ExitedWithCode(0), "^\\|mode 3 cursor 0d0e marker # attr 7/7 speaker 0$");
}

// A global, because a lambda passed to atexit must convert to a plain function pointer and so
// cannot capture a local.
PcVector g_bios_vector;

TEST(AbExit, RemovesTheKeyboardHandlerItself) {
    EXPECT_EXIT(
        {
            start_test_machine();
            g_bios_vector = pc_getvect(9);
            kbd_install();
            // Registered after the keyboard's exit function, so it runs before it.
            std::atexit(+[] { std::fprintf(stderr, pc_getvect(9) == g_bios_vector ? "released" : "held"); });
            ab_exit(0);
        },
        ExitedWithCode(0), "^released$");
}

// Codes 0 and 20 count as a normal end here; 40 and 31 are errors, which must ignore AB_CHDIR and
// AB_CHAIN.
TEST(AbExit, ChangesDirectoryAndChainsOnlyOnNormalEnd) {
    // The process id keeps test runs at the same time from sharing a directory.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zvk_ab_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // canonical resolves symbolic links, since the temporary directory may be reached through one
    // while the reported path is the resolved one.
    std::string expected = "^cwd " + escaped(std::filesystem::canonical(dir).c_str()) + "$";
    setenv("AB_CHDIR", dir.c_str(), 1);
    void (*report_cwd)() = [] {
        char cwd[512];
        dos_getcwd(cwd, sizeof cwd);
        std::fprintf(stderr, "cwd %s", cwd);
    };
    EXPECT_EXIT(
        {
            start_test_machine();
            std::atexit(report_cwd);
            ab_exit(20);
        },
        ExitedWithCode(0), expected);
    // The child inherits this directory, so an error exit must still report it.
    char here[512];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EXIT(
        {
            start_test_machine();
            std::atexit(report_cwd);
            ab_exit(40);
        },
        ExitedWithCode(40), "^\nfile err" + std::string("cwd ") + escaped(here) + "$");
    unsetenv("AB_CHDIR");

    // "false" ends with status 1: seen only when it really replaced the program.
    setenv("AB_CHAIN", "false", 1);
    EXPECT_EXIT(
        {
            start_test_machine();
            ab_exit(0);
        },
        ExitedWithCode(1), "");
    // Status 31 shows that the chained program did not run, as it would have ended with 1.
    EXPECT_EXIT(
        {
            start_test_machine();
            ab_exit(31);
        },
        ExitedWithCode(31), "no match");
    setenv("AB_CHAIN", "zvk-no-such-program", 1);
    // A chain program that cannot be started must leave the normal exit status of 0.
    EXPECT_EXIT(
        {
            start_test_machine();
            ab_exit(0);
        },
        ExitedWithCode(0), "");
    unsetenv("AB_CHAIN");
    std::filesystem::remove_all(dir);
}

}  // namespace
