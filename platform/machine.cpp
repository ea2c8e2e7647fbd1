// The machine clock and the service points where the front end runs.
//
// Machine time only moves when the program touches the machine: every port
// access, BIOS and DOS call spends its nominal cost. About every millisecond of
// machine time the front end is serviced (input, picture, sound); pacing to
// wall time is the host's, which drives the machine through its front end.
#include "platform/machine.h"

#include <cstdlib>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/gameport.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/mouse.h"
#include "platform/host_file.h"
#include "platform/terminal.h"
#include "platform/timer.h"
#include "platform/uart.h"
#include "platform/vga.h"

MachineClock g_machine_clock;

namespace {

constexpr uint64_t kServiceIntervalNs = 1'000'000;
constexpr uint32_t kTicksPerDay = 0x1800B0;

MachineConfig g_config;
Frontend* g_frontend = nullptr;
uint64_t& g_now_ns = g_machine_clock.now_ns;
uint64_t g_next_service_ns = 0;
uint64_t g_day_offset_ns = 0;       // time since midnight at power-on
int64_t g_start_midnight_s = 0;
bool g_in_service = false;
bool g_quit_requested = false;
bool g_quitting = false;
void (*g_quit_hook)() = nullptr;
MachineEndHandler g_end_handler = nullptr;  // the host's, kept across power-ons

// A tick lasts 65536 PIT periods: 65536e9 / kPitHz ns, not a whole number.
constexpr unsigned __int128 kTickScale = 65536ull * 1'000'000'000ull;

// Ticks (18.2065 Hz) elapsed from midnight of the power-on day to machine time t.
uint64_t ticks_at(uint64_t t_ns) {
    unsigned __int128 ns = static_cast<unsigned __int128>(g_day_offset_ns + t_ns);
    return static_cast<uint64_t>(ns * kPitHz / kTickScale);
}

// The tick count is read thousands of times a tick, so it is kept with the
// machine time of the next tick edge: a read is a compare until time passes it.
uint64_t g_ticks = 0;            // ticks_at(g_now_ns) as of the last refresh
uint64_t g_start_ticks = 0;      // ticks_at(0)
uint32_t g_bios_ticks = 0;       // g_ticks wrapped at midnight
uint64_t g_next_tick_ns = 0;     // first machine time of tick g_ticks + 1
bool g_start_cache_ok = false;   // machine_tick_start_ns's last answer, for this power-on
uint32_t g_start_cache_tick = 0;
uint64_t g_start_cache_ns = 0;

[[gnu::noinline]] void refresh_ticks() {
    g_ticks = ticks_at(g_now_ns);
    g_bios_ticks = static_cast<uint32_t>(g_ticks % kTicksPerDay);
    // The first t with (offset + t) * kPitHz >= (ticks + 1) * kTickScale.
    const unsigned __int128 edge = ((g_ticks + 1) * kTickScale + kPitHz - 1) / kPitHz;
    g_next_tick_ns = static_cast<uint64_t>(edge) - g_day_offset_ns;
}

inline void current_ticks() {
    if (g_now_ns >= g_next_tick_ns) refresh_ticks();
}

void service_point() {
    g_next_service_ns = g_now_ns + kServiceIntervalNs;
    if (g_in_service) return;
    g_in_service = true;
    if (g_frontend) g_frontend->service();
    g_in_service = false;
    if (g_quit_requested && !g_quitting) {
        g_quitting = true;
        if (g_quit_hook) g_quit_hook();
        dos_exit(0);
    }
}

}  // namespace

void machine_start(const MachineConfig& config) {
    g_config = config;
    host_file_set_process_signals(config.grants.process_signals);
    g_frontend = nullptr;
    g_now_ns = 0;
    g_next_service_ns = kServiceIntervalNs;
    g_machine_clock.next_event_ns = 0;
    g_in_service = false;
    g_quit_requested = false;
    g_quitting = false;
    g_quit_hook = nullptr;
    int64_t s = config.start_time_s;
    int64_t day_s = ((s % 86400) + 86400) % 86400;
    g_start_midnight_s = s - day_s;
    g_day_offset_ns = static_cast<uint64_t>(day_s) * 1'000'000'000ull;
    g_start_ticks = ticks_at(0);
    g_start_cache_ok = false;
    refresh_ticks();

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
    terminal_reset();
}

const MachineConfig& machine_config() { return g_config; }
void machine_set_frontend(Frontend* frontend) { g_frontend = frontend; }
void machine_catch_up() {
    keyboard_tick(g_now_ns);
    pc_deliver_interrupts();
    if (g_now_ns >= g_next_service_ns && !pc_in_interrupt()) service_point();
    const uint64_t keyboard = keyboard_next_event_ns();
    g_machine_clock.next_event_ns = keyboard < g_next_service_ns ? keyboard : g_next_service_ns;
}

uint64_t machine_next_tick_edge_ns() {
    current_ticks();
    return g_next_tick_ns;
}

uint64_t machine_tick_start_ns(uint32_t ticks_since_start) {
    // Asked at every service point for the tick that runs: one division a tick.
    if (ticks_since_start == g_start_cache_tick && g_start_cache_ok) return g_start_cache_ns;
    const unsigned __int128 edge = ((g_start_ticks + ticks_since_start) * kTickScale + kPitHz - 1) / kPitHz;
    const uint64_t t = static_cast<uint64_t>(edge);
    g_start_cache_tick = ticks_since_start;
    g_start_cache_ns = t > g_day_offset_ns ? t - g_day_offset_ns : 0;
    g_start_cache_ok = true;
    return g_start_cache_ns;
}

void machine_set_end_handler(MachineEndHandler handler) {
    g_end_handler = handler;
    host_file_set_exit_hook(handler == nullptr);
}
MachineEndHandler machine_end_handler() { return g_end_handler; }

void machine_stop() {
    terminal_stop();
    dos_stop();
    host_write_finish();
}

uint32_t machine_bios_ticks() {
    current_ticks();
    return g_bios_ticks;
}

uint64_t machine_tick_time_ns(int64_t start_time_s, uint64_t ticks) {
    if (ticks == 0) return 0;
    const uint64_t day_ns = static_cast<uint64_t>(((start_time_s % 86400) + 86400) % 86400) * 1'000'000'000ull;
    const uint64_t start = static_cast<uint64_t>(static_cast<unsigned __int128>(day_ns) * kPitHz / kTickScale);
    const unsigned __int128 edge = ((start + ticks) * kTickScale + kPitHz - 1) / kPitHz;
    return static_cast<uint64_t>(edge) - day_ns;
}

uint32_t machine_ticks_since_start() {
    current_ticks();
    return static_cast<uint32_t>(g_ticks - g_start_ticks);
}

bool machine_midnight_passed() {
    current_ticks();
    return g_ticks >= kTicksPerDay;
}

int64_t machine_calendar_s() {
    return g_start_midnight_s + static_cast<int64_t>((g_day_offset_ns + g_now_ns) / 1'000'000'000ull);
}

void machine_request_quit() { g_quit_requested = true; }
void machine_set_quit_hook(void (*hook)()) { g_quit_hook = hook; }
bool machine_quit_requested() { return g_quit_requested; }
