#include "toolkit/display/tick.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/timer.h"
#include "tests/test_machine.h"

namespace {

constexpr uint64_t kTickNs = 54'925'000;  // 65536 / 1,193,182 s, rounded down

int g_hook_calls;
bool count_hook() {
    g_hook_calls++;
    return true;  // busy: every poll runs it
}
bool idle_hook() {
    g_hook_calls++;
    return false;
}

// What a tick wait saw: where it ended in machine time, and when the front end was serviced.
struct WaitTrace {
    std::vector<uint64_t> ends, services;
    bool operator==(const WaitTrace&) const = default;
};
class ServiceLog final : public Frontend {
public:
    std::vector<uint64_t>* log = nullptr;
    void service() override { log->push_back(machine_now_ns()); }
};

class Tick : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        g_hook_calls = 0;
    }
};

TEST_F(Tick, WaitsForTheNextTickRunningTheHook) {
    IdleHook = count_hook;
    uint16_t first = tick_wait();  // LastTick starts at 0: returns at once
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(LastTick, first);
    uint16_t second = tick_wait();  // to the next tick boundary
    EXPECT_EQ(second, (uint16_t)(first + 1));
    g_hook_calls = 0;
    uint64_t start = machine_now_ns();
    uint16_t third = tick_wait();  // one whole tick
    EXPECT_EQ(third, (uint16_t)(second + 1));
    EXPECT_EQ(LastTick, third);
    EXPECT_NEAR((double)(machine_now_ns() - start), (double)kTickNs, 1e6);
    EXPECT_GT(g_hook_calls, 100);  // once per poll
}

// An idle hook lets the wait pass over the polls that can only see the same count:
// it ends at the same machine times, with the same service points, as when every
// poll runs, whatever the start, and also when a key arrives in the middle.
TEST_F(Tick, IdlePollsPassedOverEndWhereEveryPollWould) {
    for (const uint64_t offset : {0ull, 7'000ull, 14'999ull, 999'999ull, 40'000'000ull}) {
        for (const bool key : {false, true}) {
            WaitTrace traces[2];
            for (int idle = 0; idle < 2; ++idle) {
                start_test_machine();
                ServiceLog frontend;
                frontend.log = &traces[idle].services;
                machine_set_frontend(&frontend);
                IdleHook = idle ? idle_hook : count_hook;
                tick_wait();
                machine_spend_ns(offset);
                for (int i = 0; i < 4; ++i) {
                    if (key && i == 2) keyboard_key(0x1E, true);
                    tick_wait();
                    traces[idle].ends.push_back(machine_now_ns());
                }
                machine_set_frontend(nullptr);
            }
            EXPECT_EQ(traces[0], traces[1]) << "offset " << offset << (key ? " with a key" : "");
            EXPECT_EQ(traces[0].ends.size(), 4u);
        }
    }
    // And it does pass over them: a tick's wait runs the idle hook about once a service point.
    g_hook_calls = 0;
    IdleHook = idle_hook;
    tick_wait();
    EXPECT_LT(g_hook_calls, 200);
}

// What the host sees at each service point of a wait: the tick edge it waits
// for while only idle polls pass, nothing while the hook is busy.
class IdleLog final : public Frontend {
public:
    std::vector<uint64_t> until;
    void service() override { until.push_back(bios_tick_polls_idle_until_ns()); }
};
TEST_F(Tick, ServicePointsInAnIdleWaitSayWhenItEnds) {
    for (const bool busy : {false, true}) {
        start_test_machine();
        IdleLog frontend;
        machine_set_frontend(&frontend);
        IdleHook = busy ? count_hook : idle_hook;
        tick_wait();
        tick_wait();
        const uint64_t edge = machine_next_tick_edge_ns();
        frontend.until.clear();
        tick_wait();
        machine_set_frontend(nullptr);
        ASSERT_GT(frontend.until.size(), 50u);
        size_t idle = 0;
        for (const uint64_t u : frontend.until) {
            EXPECT_TRUE(busy ? u == 0 : u == 0 || u == edge) << u;
            idle += u != 0;
        }
        if (!busy) {
            EXPECT_GE(idle, frontend.until.size() - 2);
        }
    }
    EXPECT_EQ(bios_tick_polls_idle_until_ns(), 0u);  // the program runs on past the edge
}

TEST_F(Tick, LostTicksAreNotMadeUp) {
    tick_wait();
    uint16_t last = tick_wait();
    machine_spend_ns(2 * kTickNs + 1'000'000);
    IdleHook = count_hook;
    uint64_t start = machine_now_ns();
    uint16_t now = tick_wait();
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(now, (uint16_t)(last + 2));
    EXPECT_LT(machine_now_ns() - start, 1'000'000u);
}

TEST_F(Tick, WaitNCountsTicks) {
    uint16_t start = tick_wait();
    IdleHook = count_hook;
    tick_wait_n(0);
    EXPECT_EQ(g_hook_calls, 0);
    EXPECT_EQ(LastTick, start);
    tick_wait_n(3);
    EXPECT_EQ(LastTick, (uint16_t)(start + 3));
}

TEST(SoundInit, ReadsPxvsound) {
    struct Case {
        const char* value;
        uint16_t enabled;
    };
    const Case cases[] = {{nullptr, 1}, {"0", 0}, {"2", 2}, {"x", 0}, {"12abc", 12}, {"65537", 1}};
    start_test_machine();
    for (const Case& c : cases) {
        dos_putenv("PXVSOUND", c.value);
        SoundEnabled = 77;
        sound_init();
        EXPECT_EQ(SoundEnabled, c.enabled) << (c.value ? c.value : "unset");
    }
}

// The tones of the drained speaker log: (frequency in Hz, length in ticks) while the gate is on.
struct Tone {
    uint32_t hz;
    double ticks;
};

std::vector<Tone> tones(const std::vector<SpeakerEvent>& events) {
    std::vector<Tone> out;
    for (size_t i = 0; i + 1 < events.size(); i++) {
        if ((events[i].port61 & 3) != 3) continue;
        double ticks = (double)(events[i + 1].t_ns - events[i].t_ns) / kTickNs;
        out.push_back({kPitHz / (events[i].divisor ? events[i].divisor : 65536u), ticks});
    }
    return out;
}

TEST_F(Tick, SoundToggleConfirmsOnlyWhenTurningOn) {
    SoundEnabled = 1;
    std::vector<SpeakerEvent> events;
    speaker_drain(events);
    events.clear();

    sound_toggle();
    EXPECT_EQ(SoundEnabled, 0);
    speaker_drain(events);
    EXPECT_TRUE(tones(events).empty());
    EXPECT_EQ(speaker_state().port61 & 3, 0);

    events.clear();
    tick_wait();
    tick_wait();  // at a tick boundary, so the first tone lasts a whole tick too
    sound_toggle();
    EXPECT_EQ(SoundEnabled, 1);
    speaker_drain(events);
    std::vector<Tone> played = tones(events);
    ASSERT_EQ(played.size(), 3u);
    const uint32_t expected_hz[3] = {5000, 2000, 4000};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(played[i].hz, expected_hz[i], expected_hz[i] / 100) << i;
        EXPECT_NEAR(played[i].ticks, 1.0, 0.05) << i;
    }
    EXPECT_EQ(speaker_state().port61 & 3, 0);
}

}  // namespace
