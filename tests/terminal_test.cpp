/*
 * Checks how a DOS prompt string becomes a shell prompt, how characters map between Unicode and
 * code page 437, and what a child shell leaves on the text screen. The conversion tests call their
 * functions directly and set up no machine of their own. The Terminal fixture sets a text mode and
 * a known shell before each test; terminal_system then runs a command, and its result is read from
 * the return value, the cursor and the cells in colour text memory.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "tests/test_machine.h"

namespace {

// Each cell takes two bytes, character then attribute, in rows of 80: column 2 of row 1 has its
// character at byte (80 + 2) * 2 = 164 and its attribute at 165.
uint8_t cell_char(int column, int row) {
    return pc_segment(kSegColorText)[(row * 80 + column) * 2];
}
uint8_t cell_attr(int column, int row) {
    return pc_segment(kSegColorText)[(row * 80 + column) * 2 + 1];
}

class Terminal : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        PcRegs regs;
        regs.ax = 0x0003;
        pc_int86(0x10, regs);
        setenv("COMSPEC", "/bin/sh", 1);
    }
};

}  // namespace

TEST(TerminalPrompt, DosCodesBecomeLiteralsAndTheDirectory) {
    struct {
        const char* dos;
        const char* ps1;
        std::vector<std::string> values;
    } cases[] = {
        {"$p$g", "${PWD}${ZVKPS1_0}", {">"}},
        {"$P$G", "${PWD}${ZVKPS1_0}", {">"}},
        {"Type <Exit> to return...$_$p$g",
         "${ZVKPS1_0}${PWD}${ZVKPS1_1}",
         {"Type <Exit> to return...\n", ">"}},
        {"$n$q$l$b$$", "${ZVKPS1_0}", {"D=<|$"}},
        {"a$xb$", "${ZVKPS1_0}", {"ab"}},  // unknown code and a lone $ show nothing
        {"`rm x`;\\w ${HOME}", "${ZVKPS1_0}", {"`rm x`;\\w HOME}"}},  // text is never code
        {"", "", {}},
    };
    for (auto& c : cases) {
        TerminalPrompt prompt = terminal_prompt(c.dos, 'D');
        EXPECT_EQ(prompt.ps1, c.ps1) << c.dos;
        ASSERT_EQ(prompt.variables.size(), c.values.size()) << c.dos;
        for (size_t i = 0; i < c.values.size(); i++)
            EXPECT_EQ(prompt.variables[i].second, c.values[i]) << c.dos;
    }
}

TEST(TerminalPrompt, Cp437BothWays) {
    struct {
        unsigned int unicode;
        unsigned char cp437;
    } cases[] = {{'A', 'A'}, {0x00C7, 0x80}, {0x2591, 0xB0}, {0x2554, 0xC9}, {0x2550, 0xCD}, {0x00A0, 0xFF}};
    for (auto& c : cases) {
        EXPECT_EQ(terminal_cp437(c.unicode), c.cp437);
        EXPECT_EQ(terminal_unicode(c.cp437), c.unicode);
    }
    EXPECT_EQ(terminal_cp437(0x4E2D), '?');
}

TEST_F(Terminal, DrawsCharactersAndColoursIntoTextMode) {
#ifndef ZARVOK_HAVE_VTERM
    GTEST_SKIP() << "built without libvterm: a plain teletype without colours";
#endif
    // The last three octal bytes are UTF-8 for U+2554 and must fill one cell, so six cells are
    // written and the cursor ends at column 6.
    EXPECT_EQ(terminal_system("printf 'ab\\033[31mR\\033[1;44mB\\033[0;7mV\\033[0m\\342\\225\\224'"), 0);
    EXPECT_EQ(cell_char(0, 0), 'a');
    EXPECT_EQ(cell_attr(0, 0), 0x07);
    EXPECT_EQ(cell_char(2, 0), 'R');
    EXPECT_EQ(cell_attr(2, 0), 0x04);  // red
    // Red is still in force here: bold adds 8 to foreground 4, and blue goes into the high nibble
    // as 1, which gives 1Ch.
    EXPECT_EQ(cell_attr(3, 0), 0x1C);  // bold red on blue
    EXPECT_EQ(cell_attr(4, 0), 0x70);  // reverse
    EXPECT_EQ(cell_char(5, 0), 0xC9);  // box corner in CP437
    EXPECT_EQ(vga_cursor_column(), 6);
    EXPECT_EQ(vga_cursor_row(), 0);
}

TEST_F(Terminal, ReturnsTheExitStatusOrMinusOne) {
    EXPECT_EQ(terminal_system("exit 3"), 3);
    setenv("COMSPEC", "/nonexistent/sh", 1);
    EXPECT_EQ(terminal_system("command"), -1);
    // With COMSPEC gone the shell comes from SHELL, and the status 1 of /bin/false shows that it
    // ran.
    unsetenv("COMSPEC");
    setenv("SHELL", "/bin/false", 1);
    EXPECT_EQ(terminal_system("command"), 1);
}

TEST_F(Terminal, ControlKeysReachTheShell) {
    // Ctrl-C abandons the half-typed line, Ctrl-D on an empty line ends the shell; also
    // when the game runs with SIGINT ignored, as a program started in the background does.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &before);
    for (char c : std::string("echo never\x03")) bios_key_store((uint16_t)(0x1000 | (uint8_t)c));
    bios_key_store(0x2004);
    setenv("PROMPT", "$g", 1);
    EXPECT_NE(terminal_system("command"), -1);  // returns at all: the Ctrl-D ended the shell
    // The signal setting belongs to the whole process, so later tests would inherit the ignored
    // SIGINT.
    sigaction(SIGINT, &before, nullptr);
    std::string second_row;
    for (int col = 0; col < 5; col++) second_row += (char)cell_char(col, 1);
    EXPECT_EQ(second_row, ">    ");  // a fresh prompt, nothing echoed by a command
}
