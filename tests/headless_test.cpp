/*
 * Checks when a headless run ends and how scripted input reaches the emulated machine. A script is
 * parsed into FrontendOptions; HeadlessRun derives the end tick from those, while a ScriptFrontend
 * attached to the machine delivers keys and stick positions as machine_spend_ns moves time on. The
 * attached frontend is a local object, so each test that attaches one detaches it before
 * returning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gameport.h"
#include "frontend/headless/headless.h"
#include "platform/keyboard.h"
#include "tests/test_machine.h"

namespace {

FrontendOptions with_script(const std::string& text) {
    FrontendOptions o;
    o.headless = true;
    std::string error;
    EXPECT_TRUE(script_parse(text, "s.txt", o.script, error)) << error;
    return o;
}

// Moves in steps of 50 microseconds, far shorter than a clock tick, so it stops just after the
// wanted tick begins. A tick already reached costs no time.
void run_until_tick(uint32_t tick) {
    while (machine_ticks_since_start() < tick) machine_spend_ns(50000);
}

TEST(Headless, RunEndsAtTheTickLimitOrAMinuteAfterTheLastInput) {
    struct Case {
        const char* script;
        bool limit;
        uint32_t ticks;
        bool has_end;
        uint32_t end;
    };
    // 1092 ticks are a minute at about 18.2 a second. A hold counts until its release: 100 + 50 =
    // 150 is later than the tap at 120, so the end is 150 + 1092 = 1242. A quit leaves no end
    // tick, and a tick limit replaces the computed one. Sums beyond 32 bits stay at 0xFFFFFFFF.
    const Case cases[] = {
        {"", false, 0, true, 1092},
        {"100 tap A\n", false, 0, true, 1192},
        {"100 hold A 50\n120 tap B\n", false, 0, true, 1242},
        {"100 tap A\n200 quit\n", false, 0, false, 0},
        {"100 tap A\n200 quit\n", true, 30, true, 30},
        {"5000 tap A\n", true, 7, true, 7},
        // Ticks near 2^31: the end never wraps round to an early tick.
        {"2147483647 tap A\n", false, 0, true, 2147484739u},
        {"2147483647 hold A 2147483647\n", false, 0, true, 0xFFFFFFFFu},
        {"4000000 hold A 2147483647\n", false, 0, true, 2151484739u},
    };
    for (const Case& c : cases) {
        FrontendOptions o = with_script(c.script);
        o.has_tick_limit = c.limit;
        o.tick_limit = c.ticks;
        HeadlessRun f(o);
        EXPECT_EQ(f.has_end_tick(), c.has_end) << c.script;
        if (c.has_end) {
            EXPECT_EQ(f.end_tick(), c.end) << c.script;
        }
    }
}

TEST(Headless, ScriptInputReachesTheMachineAtItsTick) {
    start_test_machine();
    ScriptFrontend f(with_script("2 type aB!\n2 joy 100 0\n12 hold LShift 3\n").script);
    machine_set_frontend(&f);
    run_until_tick(1);
    EXPECT_FALSE(bios_key_available());
    // Unread, each typed character waits two ticks for the one before.
    run_until_tick(10);
    // The high byte is the scan code and the low byte the character; reading an empty buffer gives
    // 0.
    EXPECT_EQ(bios_key_read(), 0x1E61);  // a
    EXPECT_EQ(bios_key_read(), 0x3042);  // B, with Shift
    EXPECT_EQ(bios_key_read(), 0x0221);  // !
    EXPECT_EQ(bios_key_read(), 0);
    EXPECT_EQ(bios_shift_flags() & 0x02, 0);

    gameport_write();  // the stick is right and up: x reads long, y short
    // Bit 0 is x and bit 1 is y. Each stays set longer the further the stick stands, so the number
    // of reads that see it set measures the position.
    int x_reads = 0, y_reads = 0;
    for (int i = 0; i < 1000; ++i) {
        const uint8_t v = gameport_read();
        x_reads += v & 1;
        y_reads += (v >> 1) & 1;
    }
    EXPECT_EQ(x_reads, static_cast<int>(gameport_reads_for(100)));
    EXPECT_EQ(y_reads, static_cast<int>(gameport_reads_for(0)));

    run_until_tick(13);
    EXPECT_NE(bios_shift_flags() & 0x02, 0);  // left Shift held
    run_until_tick(14);
    EXPECT_NE(bios_shift_flags() & 0x02, 0);
    run_until_tick(16);
    EXPECT_EQ(bios_shift_flags() & 0x02, 0);  // and let go three ticks on
    machine_set_frontend(nullptr);
}

TEST(Headless, TypedLineLongerThanTheKeyBufferIsPacedForItsReader) {
    start_test_machine();
    // Thirty characters are twice the 15 keys the BIOS buffer can hold. Even at two ticks each
    // they need 60 ticks, within the 80 allowed below.
    const std::string text = "the quick brown fox jumps over";
    ScriptFrontend f(with_script("0 type " + text + "\n").script);
    machine_set_frontend(&f);
    std::string got;
    while (machine_ticks_since_start() < 80) {
        machine_spend_ns(50000);
        if (bios_key_available()) got += static_cast<char>(bios_key_read() & 0xFF);
    }
    EXPECT_EQ(got, text);
    machine_set_frontend(nullptr);
}

}  // namespace
