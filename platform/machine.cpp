// The machine clock and the service points where the front end runs.
//
// Machine time only moves when the program touches the machine: every port
// access, BIOS and DOS call spends its nominal cost. About every millisecond of
// machine time the front end is serviced (input, picture, sound) and, when
// running in real time, the machine sleeps until wall time catches up.
#include "platform/machine.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/cpu.h"
#include "platform/gameport.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/timer.h"
#include "platform/uart.h"
#include "platform/vga.h"

void cpu_reset();
void memory_reset();
void dos_reset();
void ems_reset(bool present);

namespace {

constexpr uint64_t kServiceIntervalNs = 1'000'000;
constexpr uint64_t kMaxLeadNs = 2'000'000;     // machine time may lead wall time by this much
constexpr uint64_t kMaxLagNs = 100'000'000;    // beyond this lag the machine stops catching up
constexpr uint64_t kNsPerDay = 86'400'000'000'000ull;
constexpr uint32_t kTicksPerDay = 0x1800B0;

MachineConfig g_config;
Frontend* g_frontend = nullptr;
uint64_t g_now_ns = 0;
uint64_t g_next_service_ns = 0;
uint64_t g_day_offset_ns = 0;       // time since midnight at power-on
int64_t g_start_midnight_s = 0;
bool g_in_service = false;
bool g_quit_requested = false;
bool g_quitting = false;
void (*g_quit_hook)() = nullptr;
std::chrono::steady_clock::time_point g_wall_origin;

// Ticks (18.2065 Hz) elapsed from midnight of the power-on day to machine time t.
uint64_t ticks_at(uint64_t t_ns) {
    unsigned __int128 ns = static_cast<unsigned __int128>(g_day_offset_ns + t_ns);
    return static_cast<uint64_t>(ns * kPitHz / (65536ull * 1'000'000'000ull));
}

void sync_to_wall() {
    auto wall_ns = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - g_wall_origin)
            .count());
    if (g_now_ns > wall_ns + kMaxLeadNs) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(g_now_ns - wall_ns));
    } else if (wall_ns > g_now_ns + kMaxLagNs) {
        // The host stalled (or a child program ran): do not race to catch up.
        g_wall_origin += std::chrono::nanoseconds(wall_ns - g_now_ns - kMaxLagNs);
    }
}

void service_point() {
    g_next_service_ns = g_now_ns + kServiceIntervalNs;
    if (g_in_service) return;
    g_in_service = true;
    if (g_config.realtime) sync_to_wall();
    if (g_frontend) g_frontend->service();
    g_in_service = false;
    if (g_quit_requested && !g_quitting) {
        g_quitting = true;
        if (g_quit_hook) g_quit_hook();
        std::exit(0);
    }
}

}  // namespace

void machine_start(const MachineConfig& config) {
    g_config = config;
    g_frontend = nullptr;
    g_now_ns = 0;
    g_next_service_ns = kServiceIntervalNs;
    g_in_service = false;
    g_quit_requested = false;
    g_quitting = false;
    int64_t s = config.start_time_s;
    int64_t day_s = ((s % 86400) + 86400) % 86400;
    g_start_midnight_s = s - day_s;
    g_day_offset_ns = static_cast<uint64_t>(day_s) * 1'000'000'000ull;
    g_wall_origin = std::chrono::steady_clock::now();

    memory_reset();
    mouse_device_reset(true);
    ems_reset(config.ems);
    cpu_reset();  // after the drivers, whose vectors it sets
    vga_reset();
    keyboard_reset();
    timer_reset();
    heap_reset(config.heap_budget_bytes);
    uart_reset();
    gameport_reset();
    dos_reset();
}

const MachineConfig& machine_config() { return g_config; }
void machine_set_frontend(Frontend* frontend) { g_frontend = frontend; }
uint64_t machine_now_ns() { return g_now_ns; }

void machine_spend_ns(uint64_t ns) {
    g_now_ns += ns;
    keyboard_tick(g_now_ns);
    pc_deliver_interrupts();
    if (g_now_ns >= g_next_service_ns && !pc_in_interrupt()) service_point();
}

void machine_resync_wall() {
    g_wall_origin = std::chrono::steady_clock::now() - std::chrono::nanoseconds(g_now_ns);
}

uint32_t machine_bios_ticks() { return static_cast<uint32_t>(ticks_at(g_now_ns) % kTicksPerDay); }
uint32_t machine_ticks_since_start() { return static_cast<uint32_t>(ticks_at(g_now_ns) - ticks_at(0)); }
bool machine_midnight_passed() { return ticks_at(g_now_ns) >= kTicksPerDay; }

int64_t machine_calendar_s() {
    return g_start_midnight_s + static_cast<int64_t>((g_day_offset_ns + g_now_ns) / 1'000'000'000ull);
}

void machine_request_quit() { g_quit_requested = true; }
void machine_set_quit_hook(void (*hook)()) { g_quit_hook = hook; }
bool machine_quit_requested() { return g_quit_requested; }
