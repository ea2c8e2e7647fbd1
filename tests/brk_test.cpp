/*
 * Checks that the handlers for interrupts 23h (Ctrl-C) and 1Bh (Ctrl-Break) do no more than raise
 * BreakCount, and that installing them can be undone. The fixture starts the test machine and
 * notes both vectors before a test installs anything, so later comparisons tell taken from
 * restored. The DOS break flag is followed through the same steps: off while installed, on again
 * after the last remove or at the program's exit.
 */
#include "toolkit/display/brk.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "tests/test_machine.h"

namespace {

uint8_t break_flag() {
    PcRegs regs;
    regs.ax = 0x3300;
    pc_int86(0x21, regs);
    return regs.dl;
}

void set_break_flag(uint8_t on) {
    PcRegs regs;
    regs.ax = 0x3301;
    regs.dl = on;
    pc_int86(0x21, regs);
}

class Brk : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        old23 = pc_getvect(0x23);
        old1b = pc_getvect(0x1B);
    }
    // Not the opposite of vectors_restored: with only one of the two vectors changed both are
    // false, so either check catches a half-done job.
    bool vectors_taken() { return !(pc_getvect(0x23) == old23) && !(pc_getvect(0x1B) == old1b); }
    bool vectors_restored() { return pc_getvect(0x23) == old23 && pc_getvect(0x1B) == old1b; }
    PcVector old23, old1b;
};

TEST_F(Brk, HandlersOnlyCountPresses) {
    set_break_flag(1);
    brk_install();
    EXPECT_TRUE(vectors_taken());
    EXPECT_EQ(break_flag(), 0);
    EXPECT_EQ(BreakCount, 0);
    pc_call_vector(0x23);
    pc_call_vector(0x1B);
    EXPECT_EQ(BreakCount, 2);
    // Ctrl-Break on the keyboard, through the BIOS's keyboard handler.
    keyboard_key(0x1D, true);
    keyboard_key(kKeyExtended | 0x46, true);
    // At most 100 steps of 0.1 ms, 10 ms of machine time: a keyboard that stays busy fails the
    // count below instead of hanging the test.
    for (int i = 0; i < 100 && keyboard_busy(); i++) machine_spend_ns(100'000);
    EXPECT_EQ(BreakCount, 3);
    keyboard_key(kKeyExtended | 0x46, false);
    keyboard_key(0x1D, false);
    bios_key_flush();  // the BIOS leaves a 0000h key for Ctrl-Break
    // Ctrl-C met by the console read; the program goes on reading.
    keyboard_key(0x1D, true);
    keyboard_key(0x2E, true);
    keyboard_key(0x2E, false);
    keyboard_key(0x1D, false);
    keyboard_key(0x1E, true);
    keyboard_key(0x1E, false);
    EXPECT_EQ(dos_getch(), 'a');
    EXPECT_EQ(BreakCount, 4);
    EXPECT_FALSE(machine_quit_requested());
    // The counter wraps: one more press takes 255 to 0.
    BreakCount = 255;
    pc_call_vector(0x23);
    EXPECT_EQ(BreakCount, 0);
}

TEST_F(Brk, InstallsNestByCount) {
    set_break_flag(1);
    brk_install();
    // Makes the count 1, so the zero below can only come from the second install.
    pc_call_vector(0x23);
    brk_install();
    EXPECT_EQ(BreakCount, 0);  // every install resets the counter
    brk_remove();
    EXPECT_TRUE(vectors_taken());
    EXPECT_EQ(break_flag(), 0);
    brk_remove();
    EXPECT_TRUE(vectors_restored());
    EXPECT_EQ(break_flag(), 1);
    PcVector other;
    other.handler = [] {};
    pc_setvect(0x23, other);
    brk_remove();  // not installed: nothing changes
    EXPECT_TRUE(pc_getvect(0x23) == other);
    EXPECT_EQ(break_flag(), 1);
}

PcVector g_exit_old23;

// Registered before brk_install, it reports "restored" only if both the vector and the flag are
// already back when it runs.
void report_at_exit() {
    std::fprintf(stderr, pc_getvect(0x23) == g_exit_old23 && break_flag() == 1 ? "restored\n" : "kept\n");
}

TEST(BrkExit, RemoveRunsAtExit) {
    EXPECT_EXIT(
        {
            start_test_machine();
            set_break_flag(1);
            g_exit_old23 = pc_getvect(0x23);
            dos_atexit(report_at_exit);
            brk_install();
            dos_exit(0);
        },
        ::testing::ExitedWithCode(0), "restored");
}

}  // namespace
