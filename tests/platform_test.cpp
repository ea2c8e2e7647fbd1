// The emulated PC: clock, keyboard and BIOS, VGA, heap, game port, expanded memory, teletype.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/gameport.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "platform/vga.h"
#include "tests/test_machine.h"

namespace {

// Interrupt 0x1A with AH = 0 returns the BIOS tick count, its high word in CX and its low word in
// DX.
uint32_t read_ticks() {
    PcRegs r;
    r.ah = 0;
    pc_int86(0x1A, r);
    return (static_cast<uint32_t>(r.cx) << 16) | r.dx;
}

// Lets the machine deliver every queued keyboard byte.
void settle_keyboard() {
    // The loop is bounded at 100000 steps of 0.1 ms, ten seconds of machine time, so a keyboard
    // that stays busy cannot hang the tests.
    for (int i = 0; i < 100000 && keyboard_busy(); ++i) machine_spend_ns(100'000);
}

// Press and release are both queued before any machine time passes; settling then delivers them in
// that order.
void press(uint16_t key) {
    keyboard_key(key, true);
    keyboard_key(key, false);
    settle_keyboard();
}

// A batch of draws is the same draws one at a time, and the generator goes on from there.
TEST(Platform, RandomBatchIsTheSingleDrawsInOrder) {
    // The batch sizes include none at all, a few small ones and those just around 64.
    for (int n : {0, 1, 2, 3, 4, 5, 7, 64, 65, 66}) {
        dos_srand(12345u + static_cast<uint32_t>(n));
        std::vector<int> want;
        for (int i = 0; i < n + 1; i++) want.push_back(dos_rand());
        dos_srand(12345u + static_cast<uint32_t>(n));
        // The extra element holds one single draw made after the batch. It matches the last wanted
        // value only if the batch moved the generator on by exactly n draws.
        std::vector<int16_t> got(static_cast<size_t>(n) + 1, -1);
        dos_rand_n(got.data(), n);
        got[static_cast<size_t>(n)] = static_cast<int16_t>(dos_rand());
        for (int i = 0; i <= n; i++) EXPECT_EQ(got[static_cast<size_t>(i)], want[static_cast<size_t>(i)]) << n << " " << i;
    }
}

}  // namespace

TEST(MachineClock, TicksFollowMachineTimeFromTheStartTime) {
    MachineConfig config;
    config.start_time_s = kFixedStartTimeS + 3600;  // 13:00:00 local
    start_test_machine(config);
    uint32_t start = read_ticks();
    // The cast drops the fraction: 13 hours come to about 852064.78 ticks, and the BIOS count is
    // 852064.
    EXPECT_EQ(start, static_cast<uint32_t>(13.0 * 3600 * 1193182.0 / 65536));
    // Ten seconds at about 18.2065 ticks a second are 182.07 ticks, of which 182 have completed.
    machine_spend_ns(10'000'000'000ull);  // ten seconds
    EXPECT_EQ(machine_ticks_since_start(), 182u);
    EXPECT_EQ(dos_now().hour, 13);
    EXPECT_EQ(dos_now().second, 10);
}

// The first loop uses up the tick already under way, so that the second counts over a whole one.
// Both end only because reading the clock itself costs machine time. With a tick of about 54.9 ms,
// the limits put one poll between roughly 5.5 and 183 microseconds.
TEST(MachineClock, BusyWaitPollsAFewThousandTimesPerTick) {
    start_test_machine();
    uint32_t t0 = read_ticks();
    while (read_ticks() == t0) {
    }
    uint32_t t1 = read_ticks(), polls = 0;
    while (read_ticks() == t1) ++polls;
    EXPECT_GT(polls, 300u);
    EXPECT_LT(polls, 10000u);
}

TEST(BiosKeyboard, TranslatesKeysWithShiftStates) {
    start_test_machine();
    // The expected word has the scan code in its high byte and the character in its low byte:
    // Ctrl-J gives 0x24 and 10. Keys without a character have 0 there, or 0xE0 if they are grey
    // keys.
    struct Case { std::vector<uint16_t> modifiers; uint16_t key; uint16_t expect; } cases[] = {
        {{}, 0x1E, 0x1E61},                      // a
        {{0x2A}, 0x1E, 0x1E41},                  // Shift-a
        {{0x1D}, 0x24, 0x240A},                  // Ctrl-J
        {{0x1D}, 0x12, 0x1205},                  // Ctrl-E
        {{}, 0x3B, 0x3B00},                      // F1
        {{0x38}, 0x1E, 0x1E00},                  // Alt-A
        {{0x1D}, kKeyExtended | 0x4B, 0x73E0},   // Ctrl-Left (grey)
        {{}, kKeyExtended | 0x48, 0x48E0},       // Up (grey)
        {{}, 0x48, 0x4800},                      // Up (keypad, Num Lock off)
        {{}, 0x01, 0x011B},                      // Esc
    };
    for (const Case& c : cases) {
        // Modifiers are queued ahead of the key and released after it, so the key is translated
        // while they are down. They must leave no key of their own, which the last check of the
        // round confirms.
        for (uint16_t m : c.modifiers) keyboard_key(m, true);
        press(c.key);
        for (uint16_t m : c.modifiers) keyboard_key(m, false);
        settle_keyboard();
        ASSERT_TRUE(bios_key_available()) << std::hex << c.key;
        EXPECT_EQ(bios_key_read(), c.expect) << std::hex << c.key;
        EXPECT_FALSE(bios_key_available());
    }
}

// A key without a character takes two reads, first 0 and then the scan code. dos_kbhit has to stay
// true between them, or a caller would lose the second half.
TEST(BiosKeyboard, ConsoleReadSplitsExtendedKeysAndBufferHoldsFifteen) {
    start_test_machine();
    press(0x3B);
    EXPECT_TRUE(dos_kbhit());
    EXPECT_EQ(dos_getch(), 0);
    EXPECT_TRUE(dos_kbhit());
    EXPECT_EQ(dos_getch(), 0x3B);
    EXPECT_FALSE(dos_kbhit());
    // The BIOS ring has sixteen places, one of which stays empty to tell full from empty. Of
    // twenty presses the last five are therefore dropped.
    for (int i = 0; i < 20; ++i) press(0x1E);
    int n = 0;
    while (dos_kbhit()) {
        EXPECT_EQ(dos_getch(), 'a');
        ++n;
    }
    EXPECT_EQ(n, 15);
}

// The first 450 ms must bring the initial press and nothing more. Repeats start at half a second,
// and the remaining 0.55 s at ten or eleven a second gives about six.
TEST(Keyboard, HeldKeyRepeatsAfterHalfASecond) {
    start_test_machine();
    keyboard_key(0x24, true);
    settle_keyboard();
    machine_spend_ns(450'000'000);
    settle_keyboard();
    EXPECT_EQ(bios_key_read() & 0xFF, 'j');
    EXPECT_FALSE(bios_key_available());
    for (int i = 0; i < 600; ++i) machine_spend_ns(1'000'000);  // 1.05 s held in all
    int repeats = 0;
    while (bios_key_available()) repeats += (bios_key_read() & 0xFF) == 'j';
    EXPECT_GE(repeats, 5);
    EXPECT_LE(repeats, 7);
}

TEST(Keyboard, HandlerAtVectorNineSeesEveryByte) {
    start_test_machine();
    // A static can be used in the lambda without a capture. It also outlives the test body, so it
    // is emptied first in case the test is repeated in the same process.
    static std::vector<uint8_t> seen;
    seen.clear();
    pc_setvect(9, PcVector{[] {
                               // Reading port 0x60 fetches the byte, and writing 0x20 to port 0x20
                               // ends the interrupt so that the next one can be delivered.
                               seen.push_back(pc_inp(0x60));
                               pc_outp(0x20, 0x20);
                           },
                           nullptr, 0});
    press(kKeyExtended | 0x48);
    // An extended key sends the prefix 0xE0 before both its press and its release, and a release
    // is the scan code with the top bit set: 0x48 becomes 0xC8. With the BIOS handler replaced,
    // nothing reaches the key buffer.
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
    EXPECT_FALSE(bios_key_available());
}

TEST(Vga, ModeSetClearsAndDacFollowsBiosBlockRules) {
    start_test_machine();
    PcRegs r;
    r.ax = 0x0013;
    pc_int86(0x10, r);
    r.ax = 0x0F00;
    pc_int86(0x10, r);
    EXPECT_EQ(r.al, 0x13);
    // Entry 255 takes the first three values, where 65 keeps its low six bits and becomes 1; entry
    // 0 takes the last three.
    uint8_t in[6] = {63, 64 + 1, 2, 10, 20, 30};
    vga_dac_set_block(255, 2, in);  // wraps to entry 0, values masked to 6 bits
    uint8_t out[6];
    vga_dac_get_block(255, 2, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{63, 1, 2, 10, 20, 30}));
    // This pixel marks the graphics memory, so that the way through text mode and back shows
    // whether the mode set clears it.
    pc_segment(kSegVga)[100] = 7;
    r.ax = 0x0003;
    pc_int86(0x10, r);
    EXPECT_EQ(pc_segment(kSegColorText)[0], ' ');
    EXPECT_EQ(pc_segment(kSegColorText)[1], 7);
    r.ax = 0x0013;
    pc_int86(0x10, r);
    EXPECT_EQ(pc_segment(kSegVga)[100], 0);
}

TEST(Teletype, WrapsAndScrollsTheTextScreen) {
    start_test_machine();
    for (int i = 0; i < 25; ++i) dos_printf("line %d\n", i);
    const uint8_t* text = pc_segment(kSegColorText);
    std::string top;
    // A text cell is two bytes, the character and then its attribute, hence the step of two.
    for (int i = 0; i < 6; ++i) top += static_cast<char>(text[2 * i]);
    EXPECT_EQ(top, "line 1");  // line 0 scrolled away
    EXPECT_EQ(text[1], 0x07);
    EXPECT_EQ(vga_cursor_row(), 24);
    EXPECT_EQ(vga_cursor_column(), 0);
}

TEST(Heap, BudgetIsAccountedInParagraphs) {
    MachineConfig config;
    config.heap_budget_bytes = 1000;
    start_test_machine(config);
    // Seven paragraphs are 112 bytes and the header adds 16, so 128 are charged and 872 remain,
    // too few for the 900 asked for next.
    void* a = dos_farmalloc(100);  // 7 paragraphs and one of header
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dos_farcoreleft(), 1000u - 128u);
    EXPECT_EQ(dos_farmalloc(900), nullptr);
    dos_farfree(a);
    EXPECT_EQ(dos_farcoreleft(), 1000u);
    // A hook that returns false makes the allocation fail. It is given the bytes asked for: 50 and
    // 51 both round up to four paragraphs, yet only 50 is refused.
    heap_set_fail_hook([](uint32_t bytes) { return bytes != 50; });
    EXPECT_EQ(dos_farmalloc(50), nullptr);
    EXPECT_NE(dos_farmalloc(51), nullptr);
}

// A write to port 0x201 starts the axis timers, and an axis bit reads 1 until its timer runs out.
// Every count therefore begins with a write, and the limit of 30000 reads ends it when no stick is
// attached.
TEST(GamePort, AxisBitsDropAfterReadsProportionalToDeflection) {
    start_test_machine();
    auto count = [](int axis) {
        pc_outp(0x201, 0xFF);
        for (uint32_t i = 0; i < 30000; ++i) {
            if (!(pc_inp(0x201) & (1 << axis))) return i;
        }
        return 0xFFFFu;
    };
    EXPECT_EQ(count(0), 0xFFFFu);  // no stick: the bits never drop
    gameport_set_stick(true, 0, 100);
    EXPECT_EQ(count(0), gameport_reads_for(0));
    EXPECT_EQ(count(1), gameport_reads_for(100));
    EXPECT_LT(gameport_reads_for(0), gameport_reads_for(50));
    gameport_set_button(2, true);
    // Button bits are low while pressed: of bits 4 and 5, only the one for the released first
    // button is left.
    EXPECT_EQ(pc_inp(0x201) & 0x30, 0x10);
}

TEST(Speaker, ChannelTwoAndPort61ChangesAreLoggedWithTimes) {
    start_test_machine();
    dos_sound(1000);
    machine_spend_ns(5'000'000);
    dos_nosound();
    std::vector<SpeakerEvent> events;
    speaker_drain(events);
    ASSERT_GE(events.size(), 2u);
    // The last two events are the start and the stop of the tone, counted from the end because
    // earlier ones may have been logged. Bits 0 and 1 of port 61 open the timer gate and the
    // speaker, hence 3 and then 0.
    EXPECT_EQ(events[events.size() - 2].port61, 3);
    EXPECT_EQ(events[events.size() - 2].divisor, kPitHz / 1000);
    EXPECT_EQ(events.back().port61, 0);
    EXPECT_GE(events.back().t_ns - events[events.size() - 2].t_ns, 5'000'000u);
}

TEST(ExpandedMemory, PagesKeepTheirContentsAcrossMapping) {
    start_test_machine();
    PcVector v = pc_getvect(0x67);
    ASSERT_NE(v.segment, nullptr);
    // Programs find an expanded memory driver by this device name at offset 0x0A of the segment
    // that vector 0x67 points to.
    EXPECT_EQ(std::memcmp(v.segment + 0x0A, "EMMXXXX0", 8), 0);
    PcRegs r;
    r.ah = 0x43;
    r.bx = 2;
    pc_int86(0x67, r);
    ASSERT_EQ(r.ah, 0);
    uint16_t handle = r.dx;
    // Function 0x44 puts a logical page of the handle into physical page 0 of the frame and
    // returns its status in AH, 0 for success.
    auto map = [&](uint16_t logical) {
        PcRegs m;
        m.ah = 0x44;
        m.al = 0;
        m.bx = logical;
        m.dx = handle;
        pc_int86(0x67, m);
        return m.ah;
    };
    // The pointer stays the same throughout; what changes is the page behind it. The 11 must
    // vanish while page 1 is mapped and come back with page 0.
    uint8_t* frame = pc_farptr(kSegEmsFrame, 0);
    EXPECT_EQ(map(0), 0);
    frame[5] = 11;
    EXPECT_EQ(map(1), 0);
    EXPECT_EQ(frame[5], 0);
    frame[5] = 22;
    EXPECT_EQ(map(0), 0);
    EXPECT_EQ(frame[5], 11);
    // Two pages were allocated, so only 0 and 1 exist.
    EXPECT_EQ(map(2), 0x8A);  // beyond the handle's pages
    for (uint8_t expect : {0x00, 0x83}) {  // the second free finds no such handle
        r = PcRegs{};
        r.ah = 0x45;
        r.dx = handle;
        pc_int86(0x67, r);
        EXPECT_EQ(r.ah, expect);
    }
}

TEST(ExpandedMemory, AbsentWhenConfiguredOff) {
    MachineConfig config;
    config.ems = false;
    start_test_machine(config);
    // A null segment at vector 0x67 is how a program sees that there is no driver.
    EXPECT_EQ(pc_getvect(0x67).segment, nullptr);
}

TEST(Machine, QuitRequestRunsTheHookAndExitsZero) {
    // The statement runs in a child process, so its exit does not end the test program. The
    // request takes effect while machine time is being spent, hence the endless loop, and the hook
    // writes to stderr because that is the output matched here.
    EXPECT_EXIT(
        {
            start_test_machine();
            machine_set_quit_hook([] { std::fputs("quit hook ran\n", stderr); });
            machine_request_quit();
            for (;;) machine_spend_ns(1'000'000);
        },
        testing::ExitedWithCode(0), "quit hook ran");
}
