// The emulated PC's clock and its link to a front end.
//
// Every platform operation spends a small nominal amount of machine time
// (machine_spend_ns). The BIOS tick count and every speaker event's timestamp
// come from this clock, never from the host's. A headless machine never sleeps
// and is deterministic; a real-time machine sleeps whenever machine time runs
// ahead of wall time, so busy waits cost no host CPU.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the PC may do to the host process. A front end that is the whole
// process grants all of it; one that lives inside another program (or a test
// host) grants none, and the PC keeps its environment and directory to itself.
struct MachineGrants {
    bool host_environment = true;   // the DOS environment is the process's own
    bool child_processes = true;    // the shell and the exit chain start host programs
    bool process_directory = true;  // a change of directory moves the process's own
    bool process_signals = true;    // the PC may set the process's signal dispositions
};

// The clock at power-on of every deterministic run (headless, scripted, tests
// and benchmarks): 1994-06-15 12:00:00. Scripts in other languages read it
// from tests/start_time.sh; tests/start_time_test.cpp checks that it agrees.
constexpr int64_t kFixedStartTimeS = 771681600;

struct MachineConfig {
    bool realtime = false;           // the host paces machine time to wall time
    int64_t start_time_s = 0;        // local calendar time at power-on, seconds since 1970 (as local time)
    uint32_t heap_budget_bytes = 460800;  // far heap left to the program (640 KB PC, program loaded)
    bool ems = true;                 // expanded-memory manager present
    std::string com[4];              // "" (port absent), "pty", or "tcp:PORT" (listens on 127.0.0.1)
    std::string printer_command;     // "" writes the printer stream to printer_file
    std::string printer_file = "zvkprn.txt";
    bool echo_console = true;        // console output also goes to the host's standard output
    MachineGrants grants;
    // Without grants.host_environment: the DOS environment at power-on ("NAME=value").
    std::vector<std::string> environment;
    // Without grants.process_directory: the DOS current directory at power-on
    // (a host path; "" is the process's directory at power-on).
    std::string directory;
};

// Nominal costs of the operations, in nanoseconds.
constexpr uint64_t kPortCostNs = 1000;     // one IN or OUT
constexpr uint64_t kBiosCostNs = 15000;    // one BIOS service call
constexpr uint64_t kDosCostNs = 25000;     // one DOS service call
constexpr uint64_t kIdleCostNs = 50000;    // one turn of a DOS/BIOS wait loop

// The front end: called from the machine's own flow (single-threaded).
class Frontend {
public:
    virtual ~Frontend() = default;
    // Called about every millisecond of machine time. Delivers input
    // (keyboard, mouse, game port), presents the picture when it changed,
    // and may ask for a quit with machine_request_quit.
    virtual void service() = 0;
};

// The program's end. With a handler (a host that drives the machine and keeps
// its process), dos_exit calls it with the status (chain nullptr), and it never
// returns; a granted exit chain calls it with the program to start in this
// one's place, and it returns only when the host could not start it (errno
// says why). Without one, the end ends the process as a DOS program's would.
using MachineEndHandler = void (*)(int status, char* const* chain);
void machine_set_end_handler(MachineEndHandler handler);
MachineEndHandler machine_end_handler();
// The platform's ending work, for a host with an end handler: the shell's
// processes ended, the printer closed, file writes on disk.
void machine_stop();

// Powers the machine on: every device back to its power-on state. This is the
// platform's part of the program's reset, which runs it first.
void machine_start(const MachineConfig& config);
const MachineConfig& machine_config();
void machine_set_frontend(Frontend* frontend);

// The clock, read and spent inline: most operations only add their cost.
// Past next_event_ns (a service point, or keyboard work) machine_catch_up
// runs the keyboard, interrupt delivery and the front end.
struct MachineClock {
    uint64_t now_ns = 0;
    uint64_t next_event_ns = 0;
};
extern MachineClock g_machine_clock;
void machine_catch_up();

inline uint64_t machine_now_ns() { return g_machine_clock.now_ns; }
inline void machine_spend_ns(uint64_t ns) {
    g_machine_clock.now_ns += ns;
    if (g_machine_clock.now_ns >= g_machine_clock.next_event_ns) machine_catch_up();
}
// A device has new work: the next operation catches up.
inline void machine_wake() { g_machine_clock.next_event_ns = 0; }
// The first machine time of the next tick.
uint64_t machine_next_tick_edge_ns();
// The first machine time of the given count of ticks since power-on.
uint64_t machine_tick_start_ns(uint32_t ticks_since_start);

// BIOS tick count: ticks since midnight (18.2065 Hz) and ticks since power-on.
uint32_t machine_bios_ticks();
uint32_t machine_ticks_since_start();
// The machine time at which the tick count since power-on reaches ticks, for a
// machine powered on at start_time_s (the ticks keep the phase of midnight).
uint64_t machine_tick_time_ns(int64_t start_time_s, uint64_t ticks);
// Seconds since 1970 of the machine's local calendar clock.
int64_t machine_calendar_s();
// True once the tick count has passed midnight at least once since power-on.
bool machine_midnight_passed();

// An orderly quit (window closed, headless end). The quit hook runs at the next
// service point; by default it is std::exit(0). The program sets it to its own
// orderly exit so that the exit list and the toolkit's clean-up run.
void machine_request_quit();
void machine_set_quit_hook(void (*hook)());
bool machine_quit_requested();
