/*
 * Runs shell_to_dos on a freshly started test machine and checks what it shows and what it puts
 * back. The prompt tests set COMSPEC and PROMPT, queue the typed keys first, and then read the
 * text screen and the environment after the call. The store tests fill the graphics window and the
 * palette with a known pattern, limit the heap and expanded memory, and check that the picture
 * returns and the memory is released. The rest cover a missing interpreter, the option bits and
 * the completion function. Keys have to be queued before the call, because it returns only when
 * the shell has ended.
 */
#include "toolkit/services/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/vga.h"
#include "tests/test_machine.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/vgapal.h"
#include "toolkit/services/emm.h"

namespace {

const char Reminder[] = "Type <Exit> to return...";

// Puts each character in the BIOS key buffer with the same high byte, 0x10. The cast to uint8_t
// keeps a negative char from spilling into that byte.
void type(const std::string& text) {
    for (char c : text) bios_key_store((uint16_t)(0x1000 | (uint8_t)c));
}

// A text cell is two bytes, the character and then its attribute, so cell n has its character at
// offset n * 2.
std::string rows(int first, int count) {
    std::string s;
    for (int i = 0; i < count * 80; i++) s += (char)pc_segment(kSegColorText)[(first * 80 + i) * 2];
    return s;
}

std::string padded(const std::string& text) {
    return (text + std::string(80, ' ')).substr(0, 80);
}

std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

void set_mode(uint16_t ax) {
    PcRegs regs;
    regs.ax = ax;
    pc_int86(0x10, regs);
}

// A game picture over the whole 64 KB window and a palette of its own.
struct Picture {
    std::vector<uint8_t> pixels, palette;
    // The mode is set first because setting it clears the video memory and loads a palette, which
    // would wipe the pattern. The row number is added to each pixel, and palette values are masked
    // to the DAC's range of 0 to 63.
    Picture() : pixels(65536), palette(768) {
        set_mode(0x0013);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (uint8_t)(i * 13 + i / 320);
        for (size_t i = 0; i < palette.size(); i++) palette[i] = (uint8_t)((i * 11) & 63);
        std::memcpy(pc_segment(kSegVga), pixels.data(), pixels.size());
        vga_dac_set_block(0, 256, palette.data());
    }
    // Compares the 320 x 200 = 64,000 visible bytes; the last 1,536 of the window are not checked.
    bool picture_back() const { return std::memcmp(pc_segment(kSegVga), pixels.data(), 64000) == 0; }
    bool palette_back() const { return std::memcmp(vga_dac(), palette.data(), 768) == 0; }
};

// Function 42h of the expanded memory manager returns the number of unallocated pages in BX.
int manager_free_pages() {
    PcRegs regs;
    regs.ah = 0x42;
    pc_int86(0x67, regs);
    return regs.bx;
}

}  // namespace

// ---- the prompt ----

struct PromptCase {
    const char* name;
    const char* user_prompt;       // null: no PROMPT
    std::string shown;             // what follows the reminder row...
    bool then_directory;           // ...then the directory with ">" and the typed exit
    std::string environment_tail;  // PROMPT after the call, behind "Type <Exit> to return...$_"
};

void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

class ShellPrompt : public ::testing::TestWithParam<PromptCase> {};

TEST_P(ShellPrompt, ShowsTheReminderThenTheUsersPrompt) {
    const PromptCase& c = GetParam();
    start_test_machine();
    setenv("COMSPEC", "/bin/sh", 1);
    if (c.user_prompt)
        setenv("PROMPT", c.user_prompt, 1);
    else
        unsetenv("PROMPT");
    type("exit\r");
    shell_to_dos(8, nullptr, nullptr);  // stays in text mode, so the last screen can be read
    // Only as many characters as are expected get compared, so the rows below may hold anything.
    std::string shown = c.shown + (c.then_directory ? padded(cwd() + ">exit") : "");
    EXPECT_EQ(rows(0, 1), padded(Reminder));
    EXPECT_EQ(rows(1, 3).substr(0, shown.size()), shown);
    EXPECT_EQ(std::string(dos_getenv("PROMPT")), "Type <Exit> to return...$_" + c.environment_tail);
}

// In "codes", $$ gives a dollar sign, $q an equals sign, $b a bar and $l a less-than sign. The
// unknown $x shows nothing, and $_ starts the row that holds the directory.
INSTANTIATE_TEST_SUITE_P(Prompts, ShellPrompt,
                         ::testing::Values(PromptCase{"none", nullptr, "", true, "$p$g"},
                                           PromptCase{"drive", "$n$g", padded("C>exit"), false, "$n$g"},
                                           PromptCase{"codes", "[$$$q$b$l$x]$_$P$G", padded("[$=|<]"), true,
                                                      "[$$$q$b$l$x]$_$P$G"}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A PROMPT of 10,000 characters is cut to the 80 that the saved prompt holds.
TEST(Shell, ALongPromptIsCutToEightyCharacters) {
    start_test_machine();
    setenv("COMSPEC", "/bin/sh", 1);
    setenv("PROMPT", std::string(10000, 'x').c_str(), 1);
    type("exit\r");
    shell_to_dos(8, nullptr, nullptr);
    EXPECT_EQ(std::string(ShellUserPrompt), std::string(80, 'x'));
    // The 80 characters fill row 1 exactly, so the typed exit starts at the first column of row 2.
    EXPECT_EQ(rows(1, 2), std::string(80, 'x') + padded("exit"));
    EXPECT_EQ(std::string(dos_getenv("PROMPT")), "Type <Exit> to return...$_" + std::string(80, 'x'));
}

TEST(Shell, ASecondCallShowsTheSamePrompt) {
    start_test_machine();
    setenv("COMSPEC", "/bin/sh", 1);
    unsetenv("PROMPT");
    type("exit\r");
    shell_to_dos(8, nullptr, nullptr);
    std::string first = rows(0, 4);
    std::string environment = dos_getenv("PROMPT");
    // PROMPT now holds the reminder in front of the user's prompt. The second call must not add
    // another one, or both the screen and the variable would differ from the first time.
    type("exit\r");
    shell_to_dos(8, nullptr, nullptr);
    EXPECT_EQ(rows(0, 4), first);
    EXPECT_EQ(rows(0, 3), padded(Reminder) + padded(cwd() + ">exit") + padded(""));
    EXPECT_EQ(std::string(dos_getenv("PROMPT")), environment);
}

TEST(Shell, ACallersTextReplacesTheReminder) {
    start_test_machine();
    setenv("COMSPEC", "/bin/sh", 1);
    setenv("PROMPT", "$n$g", 1);
    type("exit\r");
    shell_to_dos(8, "Back with exit$_", nullptr);
    EXPECT_EQ(rows(0, 2), padded("Back with exit") + padded("C>exit"));
}

TEST(Shell, TypingReachesTheShellAsTyped) {
    start_test_machine();
    setenv("COMSPEC", "/bin/sh", 1);
    setenv("PROMPT", "$g", 1);
    type("exix\bt\r");  // Backspace corrects the line; a wrong one would not end the shell
    shell_to_dos(8, nullptr, nullptr);
    EXPECT_EQ(rows(1, 2), padded(">exit") + padded(""));
}

// ---- what is kept ----

struct StoreCase {
    const char* name;
    bool manager, fill_manager;
    uint32_t heap;  // 16 KB: no room for 64,000 bytes
    bool picture_back;
};

void PrintTo(const StoreCase& c, std::ostream* os) {
    *os << c.name;
}

class ShellStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(ShellStore, ThePictureComesBackAndEveryBlockIsGivenBack) {
    const StoreCase& c = GetParam();
    MachineConfig config;
    config.ems = c.manager;
    config.heap_budget_bytes = c.heap;
    start_test_machine(config);
    setenv("COMSPEC", "/bin/true", 1);
    emm_initialize();
    int16_t filler = c.fill_manager ? emm_alloc((uint16_t)manager_free_pages()) : -1;
    // Counted after the filler has taken its pages, so the later comparison measures what
    // shell_to_dos itself took and gave back.
    int pages_before = c.manager ? manager_free_pages() : 0;
    Picture picture;
    uint32_t heap_before = dos_farcoreleft();
    EXPECT_EQ(shell_to_dos(33, nullptr, nullptr), 0);
    EXPECT_EQ(vga_mode(), kModeGraphics);
    EXPECT_EQ(picture.picture_back(), c.picture_back);
    if (!c.picture_back) {
        // The pattern put 11 here: 12345 * 13 + 38 = 160523, whose low byte is 11. A zero
        // therefore shows that the picture is gone.
        EXPECT_EQ(pc_segment(kSegVga)[12345], 0);  // what the mode set left
    }
    EXPECT_TRUE(picture.palette_back());
    EXPECT_EQ(dos_farcoreleft(), heap_before);
    if (c.manager) {
        EXPECT_EQ(manager_free_pages(), pages_before);
    }
    for (int h = 0; h < 128; h++) {
        if (h != filler) {
            EXPECT_EQ(EmmHandles[h], 0) << h;
        }
    }
}

// Each case leaves at most one place for the picture. A heap of 16,384 bytes cannot hold it, so
// the first case depends on expanded memory; in the third the manager has no free page, so the
// heap must serve.
INSTANTIATE_TEST_SUITE_P(Stores, ShellStore,
                         ::testing::Values(StoreCase{"expanded_memory", true, false, 16384, true},
                                           StoreCase{"heap", false, false, 460800, true},
                                           StoreCase{"heap_as_expanded_memory_is_full", true, true, 460800,
                                                     true},
                                           StoreCase{"nowhere", false, false, 16384, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Shell, AMissingInterpreterReturnsAtOnceWithEverythingBack) {
    start_test_machine();
    emm_initialize();
    setenv("COMSPEC", "/nonexistent/command.com", 1);
    Picture picture;
    uint64_t start = machine_now_ns();
    EXPECT_EQ(shell_to_dos(33, nullptr, nullptr), -1);
    EXPECT_LT(machine_now_ns() - start, 50'000'000u);
    EXPECT_TRUE(picture.picture_back());
    EXPECT_TRUE(picture.palette_back());
    EXPECT_EQ(manager_free_pages(), 256);
    // The text screen keeps one line that says why.
    const uint8_t* cells = pc_segment(kSegColorText);
    std::string line;
    for (int column = 0; column < 80; ++column) line += static_cast<char>(cells[column * 2]);
    // rfind with position 0 tests whether the line begins with the text, so the padding after it
    // does not matter.
    EXPECT_EQ(line.rfind("No command interpreter: /nonexistent/command.com: No such file or directory", 0), 0u)
        << line;
    EXPECT_EQ(cells[80 * 2], ' ');
}

TEST(Shell, OptionBits) {
    struct {
        uint16_t options;
        uint8_t mode;
        bool speaker_on, handler_kept, dac_is_current;
    } cases[] = {
        {0, kModeGraphics, false, false, false}, {2, kModeGraphics, true, false, false},
        {4, kModeGraphics, false, true, false},  {8, kModeText, false, false, false},
        {16, kModeGraphics, false, false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.options);
        start_test_machine();
        setenv("COMSPEC", "/bin/true", 1);
        for (int i = 0; i < 768; i++) CurrentPalette[i] = (uint8_t)(63 - i % 64);
        // Read before kbd_install replaces the keyboard vector, so that comparing with it later
        // tells whether the handler was still in place after the call.
        PcVector bios = pc_getvect(9);
        kbd_install();
        dos_sound(440);
        shell_to_dos(c.options, nullptr, nullptr);
        EXPECT_EQ(vga_mode(), c.mode);
        // Bits 0 and 1 of port 61h gate the speaker; both must be set for it to sound.
        EXPECT_EQ((pc_inp(0x61) & 3) == 3, c.speaker_on);
        EXPECT_EQ(!(pc_getvect(9) == bios), c.handler_kept);
        EXPECT_EQ(std::memcmp(vga_dac(), CurrentPalette, 768) == 0, c.dac_is_current);
        kbd_remove();
    }
}

TEST(Shell, TheCompletionFunctionRunsLast) {
    start_test_machine();
    setenv("COMSPEC", "/bin/true", 1);
    // A lambda without captures can become a plain function pointer, so it reaches the picture and
    // reports its result through statics.
    static bool picture_was_back;
    static Picture* picture;
    Picture p;
    picture = &p;
    shell_to_dos(33, nullptr, [] { picture_was_back = picture->picture_back() && picture->palette_back(); });
    EXPECT_TRUE(picture_was_back);
}
