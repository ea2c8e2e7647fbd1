// PIT channel 2 and the system control port 61h, with the speaker event log.
#include "platform/timer.h"

#include "platform/machine.h"

namespace {
uint8_t g_port61 = 0;
uint16_t g_divisor = 0;
uint8_t g_access = 3;         // 1 low byte, 2 high byte, 3 low then high
bool g_high_next = false;
bool g_reloaded = false;      // a control word was written since the last count
uint16_t g_latch_low = 0;
std::vector<SpeakerEvent> g_log;
constexpr size_t kLogLimit = 1u << 20;   // events kept when nobody drains the log
bool g_recording = true;

void log_state(bool restart = false) {
    if (!g_recording) return;
    SpeakerEvent e{machine_now_ns(), static_cast<uint8_t>(g_port61 & 3), g_divisor, restart};
    if (g_log.size() >= kLogLimit) g_log.erase(g_log.begin(), g_log.begin() + g_log.size() / 2);
    g_log.push_back(e);
}
}  // namespace

void timer_reset() {
    g_port61 = 0;
    g_divisor = 0;
    g_access = 3;
    g_high_next = false;
    g_reloaded = false;
    g_latch_low = 0;
    g_log.clear();
    g_recording = true;
}

uint8_t timer_port61() {
    // Bit 4 toggles with memory refresh (about every 15 us); bit 5 is channel 2's output.
    uint64_t t = machine_now_ns();
    uint8_t refresh = ((t >> 14) & 1) ? 0x10 : 0;
    uint8_t out2 = 0;
    if (g_port61 & 1) {
        uint64_t period_ns = (g_divisor ? g_divisor : 65536) * 1'000'000'000ull / kPitHz;
        out2 = (t % period_ns) < period_ns / 2 ? 0x20 : 0;
    }
    return static_cast<uint8_t>((g_port61 & 0x0F) | refresh | out2);
}

void timer_write_port61(uint8_t value) {
    bool changed = (value & 3) != (g_port61 & 3);
    g_port61 = value & 0x0F;
    if (changed) log_state();
}

void timer_write_port43(uint8_t value) {
    if ((value >> 6) != 2) return;  // only channel 2 is modelled
    uint8_t access = (value >> 4) & 3;
    if (access == 0) return;        // counter latch: nothing to do for a free-running tone
    g_access = access;
    g_high_next = false;
    g_reloaded = true;
}

void timer_write_port42(uint8_t value) {
    switch (g_access) {
        case 1: g_divisor = value; break;
        case 2: g_divisor = static_cast<uint16_t>(value << 8); break;
        default:
            if (!g_high_next) {
                g_latch_low = value;
                g_high_next = true;
                return;
            }
            g_divisor = static_cast<uint16_t>(g_latch_low | (value << 8));
            g_high_next = false;
            break;
    }
    // In mode 3 the first count after a control word starts a fresh period at once.
    log_state(g_reloaded);
    g_reloaded = false;
}

uint8_t timer_read_port42() { return static_cast<uint8_t>(g_divisor); }

SpeakerEvent speaker_state() { return SpeakerEvent{machine_now_ns(), static_cast<uint8_t>(g_port61 & 3), g_divisor}; }

void speaker_drain(std::vector<SpeakerEvent>& out) {
    out.insert(out.end(), g_log.begin(), g_log.end());
    g_log.clear();
}

void speaker_set_recording(bool on) {
    g_recording = on;
    if (!on) std::vector<SpeakerEvent>().swap(g_log);
}
