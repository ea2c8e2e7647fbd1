// The PC as every front end sees it. The host drives: it calls advance() with
// a machine time, the game runs until then and hands control back, and the
// host then reads the frame, takes the sound and gives input. The game keeps
// its own blocking control flow on a stack of its own (a coroutine), switched
// away from at the machine's service points; it never owns the host's loop.
//
//   host ──> console.power_on(config)
//        ──> console.advance(until_ns) ── the game runs ──> back at the first
//            service point at or past until_ns, or at the program's end
//        ──> console_apply(event)        live input, straight into the devices
//        ──> console.schedule(command)   scripted input, run by its tick
//        ──> console.take_frame(frame)   the screen, with what changed
//        ──> console.end()               the status, and a program to chain to
//
// One console exists at a time (the PC is the program's global state).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frontend/shared/input_script.h"
#include "frontend/shared/script.h"
#include "platform/machine.h"

// Input from any host device, in the PC's terms.
struct InputEvent {
    enum class Kind : uint8_t { Key, MouseMove, MouseButton, Stick, StickGone, StickButton, ReleaseAll, Shot, Quit };
    Kind kind = Kind::Quit;
    uint16_t key = 0;   // set-1 key
    bool down = false;
    int a = 0, b = 0;   // mouse x, y (320 x 200) or button 0/1; stick x, y percent or button 1/2
};

// The one way input reaches the keyboard, mouse and game port. A stick that
// went away leaves the port with no stick and no button held. Shot is the
// host's own; Quit asks for the orderly quit.
void console_apply(const InputEvent& e);
// The script command for an event (its tick set by the caller); false for an
// event that a script cannot say (a vanished stick, an unnamed key).
bool console_script_command(const InputEvent& e, ScriptCommand& cmd);

// How the program ended: its exit status, and the program (with its arguments)
// it asked to be replaced by, which only a host that grants child processes
// ever sees.
struct ConsoleEnd {
    int status = 0;
    std::vector<std::string> chain;
};

// The display as the machine left it.
struct ConsoleFrame {
    uint8_t mode = 0x03;
    uint8_t dac[768] = {};
    uint8_t pixels[64000] = {};   // mode 13h
    uint8_t cells[4000] = {};     // text page 0 at B800h
    uint8_t mono[4000] = {};      // the monochrome screen at B000h (when asked for)
    uint16_t cursor_shape = 0;
    uint8_t cursor_column = 0, cursor_row = 0;
    // Since the frame taken before: which lines of the picture changed (200
    // pixel rows in graphics, 25 text rows), or everything (mode or colours).
    bool all_changed = true;
    bool rows_changed[200] = {};
    uint64_t machine_ns = 0;
};

class Console final : public Frontend {
public:
    Console();
    ~Console() override;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // A fresh PC with config; the game starts at the first advance.
    void power_on(const MachineConfig& config);
    // Runs the PC until machine time reaches until_ns at a service point, or
    // the program ends. False once it has ended, or while it waits for the
    // host to start the program it chains to.
    bool advance(uint64_t until_ns);
    bool ended() const { return ended_; }
    const ConsoleEnd& end() const { return end_; }
    // The program asks to be replaced by end().chain: the host does its ending
    // work and starts it (console_exec). Should that fail, the next advance
    // goes on with the program's own failure path.
    bool chain_pending() const { return chain_pending_; }

    uint64_t now_ns() const { return machine_now_ns(); }
    uint32_t tick() const { return machine_ticks_since_start(); }
    // How far into that tick machine time is, in whole microseconds: with the
    // tick, when a command scheduled now runs again in a replay.
    uint32_t in_tick_us() const;
    // The machine time at which the count of ticks since power-on reaches tick.
    uint64_t tick_start_ns(uint32_t tick) const { return machine_tick_start_ns(tick); }

    // Scripted input (commands in tick order), run at the service points by
    // the script player's rules, so a run stepped in any sizes is the same.
    void schedule(ScriptCommand cmd) { player_.add(std::move(cmd)); }
    bool schedule_done() const { return player_.done(); }
    // The orderly quit, as closing a window: the game leaves as Esc does.
    void request_quit();

    // The screen now; false (and frame untouched) when nothing changed since
    // the frame taken before. With mono, the monochrome screen is compared too.
    bool take_frame(ConsoleFrame& frame, bool mono = false);

    // The screen as each tick ended, for a host that keeps every tick's
    // picture (a video, the ticks a clip may end at): taken when the program
    // first reads a new tick count, or at the first service point of the new
    // tick if it reads none sooner. A game that draws a frame a tick has
    // drawn it by then, wherever the service points fall in the tick. Off at
    // power-on; only the frame's screen, cursor and machine_ns are set.
    void watch_tick_ends(bool on);
    // The last tick that ended and its screen, once; nullptr when no tick
    // ended since the last call. Valid until the next advance.
    const ConsoleFrame* take_tick_end(uint32_t* tick);

private:
    void service() override;
    static void entry();
    static void on_end(int status, char* const* chain);
    static void on_tick_read();
    void note_tick_end();

    struct Stack;
    std::unique_ptr<Stack> stack_;
    ScriptPlayer player_;
    uint64_t until_ns_ = 0;
    bool started_ = false, ended_ = false, chain_pending_ = false;
    ConsoleEnd end_;
    // The frame taken last, for what changed.
    std::unique_ptr<ConsoleFrame> taken_;
    bool taken_any_ = false;
    uint32_t taken_serial_ = 0;
    // The screen as the last tick ended.
    std::unique_ptr<ConsoleFrame> tick_end_;
    bool watching_ = false, tick_end_new_ = false;
    uint32_t watched_tick_ = 0, tick_end_tick_ = 0;
};

// Real time for a host: machine time paced to a host clock (nanoseconds of a
// steady clock), the same rules for every front end. Machine time may lead the
// host's clock by the lead; a host that fell far behind (a stall, a child
// program) does not race to catch up; a hold (a pause, a lost focus, a hidden
// page) stops the clock for the PC, which goes on where it was.
class ConsolePacer {
public:
    explicit ConsolePacer(uint64_t lead_ns = 2'000'000, uint64_t max_lag_ns = 100'000'000)
        : lead_ns_(lead_ns), max_lag_ns_(max_lag_ns) {}
    // Machine time machine_ns is now.
    void start(uint64_t host_ns, uint64_t machine_ns) { origin_ns_ = int64_t(host_ns) - int64_t(machine_ns); }
    // How long the host waits before the machine may run on from machine_ns:
    // 0 unless it is more than the lead ahead.
    uint64_t wait_ns(uint64_t host_ns, uint64_t machine_ns);
    // The host's time at which machine time machine_ns is (or was, or will be) due.
    uint64_t host_ns(uint64_t machine_ns) const { return static_cast<uint64_t>(origin_ns_ + int64_t(machine_ns)); }
    // How far machine time trails the host's clock (negative while ahead).
    int64_t lag_ns(uint64_t host_ns, uint64_t machine_ns) const {
        return int64_t(host_ns) - origin_ns_ - int64_t(machine_ns);
    }

private:
    uint64_t lead_ns_, max_lag_ns_;
    int64_t origin_ns_ = 0;
};

// Starts the chained program in this process's place, after the platform's
// ending work (machine_stop); when it cannot, says why on standard error and
// returns errno, and the program's next advance takes its own failure path.
int console_exec(const std::vector<std::string>& chain);

// A steady clock in nanoseconds, for pacing.
uint64_t console_host_ns();
