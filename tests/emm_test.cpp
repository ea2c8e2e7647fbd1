/*
 * Tests the program's layer over the expanded memory manager: start-up with and without a manager,
 * allocation, page mapping, misuse and the clean-up at exit. A test starts a machine, runs
 * emm_initialize() (or initonce()) and then checks the layer's globals, such as EmmStatus and
 * EmmHandles, or asks the manager itself through manager_pages(). Broken rules end the program, so
 * those cases run in a child process under EXPECT_EXIT.
 */
#include "toolkit/services/emm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/control/game.h"
#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "tests/test_machine.h"

namespace {

MachineConfig without_manager() {
    MachineConfig config;
    config.ems = false;
    return config;
}

// Free and total pages as the manager counts them (function 42h).
std::pair<int, int> manager_pages() {
    // Goes straight to interrupt 67h, past the code under test, so the page counts are an
    // independent check on it. BX returns the free pages and DX the total.
    PcRegs regs;
    regs.ah = 0x42;
    pc_int86(0x67, regs);
    return {regs.bx, regs.dx};
}

}  // namespace

TEST(Emm, WithoutAManagerStartUpGoesOnWithoutBreakHandling) {
    start_test_machine(without_manager());
    // Interrupts 23h (Ctrl-C) and 1Bh (Ctrl-Break), kept from before start-up to show that neither
    // is replaced.
    PcVector ctrl_c = pc_getvect(0x23), ctrl_break = pc_getvect(0x1B);
    initonce();
    // Initialised means that start-up has looked for a manager, not that it found one;
    // emm_usable() tells the two apart.
    EXPECT_TRUE(EmmInitialized);
    EXPECT_FALSE(emm_usable());
    EXPECT_TRUE(pc_getvect(0x23) == ctrl_c);
    EXPECT_TRUE(pc_getvect(0x1B) == ctrl_break);
}

TEST(Emm, AManagerIsFoundAndTheBreakHandlingInstalled) {
    start_test_machine();
    PcVector ctrl_c = pc_getvect(0x23);
    emm_initialize();
    EXPECT_TRUE(emm_usable());
    // The version has one digit in each half of the byte: 0x40 is 4.0.
    EXPECT_EQ(EmmVersion, 0x40);
    EXPECT_EQ(EmmPageFrame, kSegEmsFrame);
    EXPECT_FALSE(pc_getvect(0x23) == ctrl_c);
}

TEST(Emm, AllocFreeAndTheHandleTable) {
    start_test_machine();
    emm_initialize();
    auto [free_pages, total] = manager_pages();
    int16_t handle = emm_alloc(4);
    ASSERT_GE(handle, 0);
    // Value 1 marks the handle as allocated by the program; freeing it sets the entry back to 0.
    EXPECT_EQ(EmmHandles[handle], 1);
    EXPECT_EQ(manager_pages().first, free_pages - 4);
    EXPECT_EQ(emm_free(handle), 0);
    EXPECT_EQ(EmmHandles[handle], 0);
    EXPECT_EQ(manager_pages().first, total);
    // Manager errors: no pages asked for, more pages than there are.
    EXPECT_EQ(emm_alloc(0), -1);
    // One page too many is an ordinary failure: it returns -1 and sets EmmStatus, where misuse of
    // a handle ends the program.
    EXPECT_EQ(emm_alloc((uint16_t)(total + 1)), -1);
    EXPECT_NE(EmmStatus, 0);
}

TEST(Emm, MappedPagesKeepTheirContents) {
    start_test_machine();
    emm_initialize();
    int16_t handle = emm_alloc(2);
    uint8_t* frame = pc_farptr(EmmPageFrame, 0);
    emm_save_map(handle);
    emm_map(handle, 0, 0);
    frame[0] = 0xA1;
    // Page 1 of the handle takes the place of page 0 in the same frame slot, so frame[0] now
    // addresses other memory. Mapping page 0 again must bring 0xA1 back.
    emm_map(handle, 0, 1);
    frame[0] = 0xB2;
    emm_map(handle, 0, 0);
    EXPECT_EQ(frame[0], 0xA1);
    emm_restore_map(handle);
    EXPECT_EQ(EmmStatus, 0);
}

TEST(Emm, AVersion2ManagerEndsStartUp) {
    EXPECT_EXIT(
        {
            start_test_machine();
            ems_set_version(0x20);
            emm_initialize();
        },
        ::testing::ExitedWithCode(130), "EMS error\nclue:'EMM version: 20, need 30'");
}

TEST(Emm, EveryBrokenRuleEndsWithItsClue) {
    struct {
        const char* name;
        bool manager;
        void (*run)();
        // Matched as a regular expression, hence the escaped parentheses in the first case.
        const char* clue;
    } cases[] = {
        {"not initialised", true, [] { emm_alloc(1); }, "emm_initialize\\(\\) not called"},
        {"no manager", false,
         [] {
             emm_initialize();
             emm_map(1, 0, 0);
         },
         "no EMM driver"},
        {"double free", true,
         [] {
             emm_initialize();
             int16_t h = emm_alloc(1);
             emm_free(h);
             // The first free cleared the table entry, so the handle now counts as foreign.
             emm_free(h);
         },
         "hdl not ours: 1'"},
        {"never allocated", true,
         [] {
             emm_initialize();
             emm_save_map(5);
         },
         "hdl not ours: 5'"},
        {"above 127", true,
         [] {
             emm_initialize();
             emm_restore_map(200);
         },
         "hdl not ours: 200'"},
        {"negative", true,
         [] {
             emm_initialize();
             // The clue shows the handle as an unsigned 16-bit number, so -1 reads 65535.
             emm_map(-1, 0, 0);
         },
         "hdl not ours: 65535'"},
        {"permanent", true,
         [] {
             emm_initialize();
             int16_t h = emm_alloc(1);
             // Sets the permanent mark, value 2, by hand beside the in-use mark; emm_free must
             // then refuse the handle.
             EmmHandles[h] |= 2;
             emm_free(h);
         },
         "EMM hdl 1 is permanent"},
    };
    for (auto& c : cases) {
        // The child process keeps the exit, and the globals a case has changed, away from the next
        // case.
        EXPECT_EXIT(
            {
                MachineConfig config;
                config.ems = c.manager;
                start_test_machine(config);
                c.run();
            },
            ::testing::ExitedWithCode(130), std::string("EMS error\nclue:'") + c.clue)
            << c.name;
    }
}

TEST(Emm, ExitCleanUpFreesALeakedHandle) {
    EXPECT_EXIT(
        {
            start_test_machine();
            dos_atexit([] {  // runs after the clean-up, which registers later
                auto [free_pages, total] = manager_pages();
                // Goes to stderr because that is the output EXPECT_EXIT matches.
                std::fprintf(stderr, "pages free at exit: %d of %d\n", free_pages, total);
            });
            emm_initialize();
            emm_alloc(4);
            int16_t freed = emm_alloc(2);
            emm_free(freed);  // freed by the program: skipped by the clean-up, no double free
            dos_exit(0);
        },
        ::testing::ExitedWithCode(0), "pages free at exit: 256 of 256");
}
