// The console: the game on a stack of its own, run by the host in slices of
// machine time (see console.h).
//
// The switch is a ucontext swap: two of them per advance, a fraction of a
// microsecond each, against the 55 ms of machine time in a tick. The game's
// end (dos_exit, or a chain to another program) unwinds the game's stack by an
// exception that only the coroutine's entry catches, so everything on that
// stack is destroyed before control goes back to the host for good.
//
// The browser edition switches with Emscripten's fibers instead (Asyncify
// saves one stack and restores the other), and has no exceptions: there the
// program's end leaves the game's stack as it stands and goes back for good.
#include "frontend/shared/console.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fiber.h>
#else
#include <sys/mman.h>
#include <ucontext.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/control/game.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "toolkit/display/ab.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define ZVK_FIBER_ASAN 1
#endif

namespace {

Console* g_console = nullptr;

// Thrown on the game's stack at its end; only Console::entry catches it.
struct ProgramEnd {};

// The game's own way out, as Esc at the title takes it.
void orderly_quit() { ab_exit(AB_QUIT); }

#ifndef __EMSCRIPTEN__
constexpr size_t kStackBytes = 8u << 20;  // mapped lazily: only what the game touches is memory
#endif

#ifdef ZVK_FIBER_ASAN
// The sanitizer is told of every switch below (and the stack's shadow cleared
// at each start), so the C library's own swap is called, not the sanitizer's
// stand-in, which warns on standard error that it cannot follow a switch.
int swap(ucontext_t* from, const ucontext_t* to) {
    using Swap = int (*)(ucontext_t*, const ucontext_t*);
    static const Swap libc = [] {
        void* lib = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
        void* fn = lib ? dlsym(lib, "swapcontext") : nullptr;
        return fn ? reinterpret_cast<Swap>(fn) : &swapcontext;
    }();
    return libc(from, to);
}
#elif !defined(__EMSCRIPTEN__)
int swap(ucontext_t* from, const ucontext_t* to) { return swapcontext(from, to); }
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
struct Console::Stack {
    // The game's C stack, and the space Asyncify saves each side's calls in
    // while the other runs (the game's are the deeper).
    static constexpr size_t kGameBytes = 1u << 20, kGameSavedBytes = 256u << 10, kHostSavedBytes = 64u << 10;
    emscripten_fiber_t host{}, game{};
    std::unique_ptr<unsigned char[]> memory{new unsigned char[kGameBytes + kGameSavedBytes + kHostSavedBytes]};

    // A fresh game side that starts at Console::entry.
    void reset() {
        unsigned char* p = memory.get();
        emscripten_fiber_init(&game, [](void*) { Console::entry(); }, nullptr, p, kGameBytes, p + kGameBytes,
                              kGameSavedBytes);
        emscripten_fiber_init_from_current_context(&host, p + kGameBytes + kGameSavedBytes, kHostSavedBytes);
    }
    void to_game() { emscripten_fiber_swap(&host, &game); }
    void to_host(bool) { emscripten_fiber_swap(&game, &host); }
    void entered() {}
    // Without exceptions nothing unwinds: the game's stack is left as it is.
    [[noreturn]] void end_game(Console& console) {
        console.ended_ = true;
        to_host(true);
        std::abort();  // never resumed
    }
};
#else
struct Console::Stack {
    ucontext_t host{}, game{};
    void* memory = nullptr;
    size_t size = 0;
#ifdef ZVK_FIBER_ASAN
    void* fake_stack = nullptr;
    const void* host_bottom = nullptr;
    size_t host_size = 0;
#endif
    Stack() {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size = kStackBytes + page;
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) {
            std::perror("zarvok: the game's stack");
            std::abort();
        }
        mprotect(memory, page, PROT_NONE);  // an overflow faults instead of writing past the end
    }
    ~Stack() { munmap(memory, size); }

    // Host to game, and back when the game yields or ends.
    void to_game() {
#ifdef ZVK_FIBER_ASAN
        __sanitizer_start_switch_fiber(&fake_stack, memory, size);
#endif
        swap(&host, &game);
#ifdef ZVK_FIBER_ASAN
        __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    }
    void to_host(bool for_good) {
#ifdef ZVK_FIBER_ASAN
        void* saved = nullptr;
        __sanitizer_start_switch_fiber(for_good ? nullptr : &saved, host_bottom, host_size);
        swap(&game, &host);
        __sanitizer_finish_switch_fiber(saved, &host_bottom, &host_size);
#else
        (void)for_good;
        swap(&game, &host);
#endif
    }
    void entered() {
#ifdef ZVK_FIBER_ASAN
        __sanitizer_finish_switch_fiber(nullptr, &host_bottom, &host_size);
#endif
    }
    // A fresh game side that starts at Console::entry.
    void reset() {
#ifdef ZVK_FIBER_ASAN
        __asan_unpoison_memory_region(memory, size);  // what a program before left there
#endif
        getcontext(&game);
        game.uc_stack.ss_sp = memory;
        game.uc_stack.ss_size = size;
        game.uc_link = nullptr;
        makecontext(&game, entry, 0);
    }
    // Unwinds the game's stack to the entry, which goes back to the host.
    [[noreturn]] void end_game(Console&) { throw ProgramEnd{}; }
};
#endif

Console::Console()
    : stack_(std::make_unique<Stack>()), taken_(std::make_unique<ConsoleFrame>()),
      tick_end_(std::make_unique<ConsoleFrame>()) {
    if (g_console) {
        std::fprintf(stderr, "zarvok: one console at a time\n");
        std::abort();
    }
    g_console = this;
}

Console::~Console() {
    // A game still running is abandoned where it stands: nothing of it runs
    // again, and the PC's next power-on starts afresh.
    machine_set_frontend(nullptr);
    machine_set_end_handler(nullptr);
    bios_set_tick_read_hook(nullptr);
    g_console = nullptr;
}

void Console::power_on(const MachineConfig& config) {
    machine_set_end_handler(on_end);  // before the reset, so nothing hooks the process's exit
    zvk_reset(config);
    machine_set_frontend(this);
    machine_set_quit_hook(orderly_quit);
    player_ = ScriptPlayer();
    until_ns_ = 0;
    started_ = ended_ = chain_pending_ = false;
    end_ = ConsoleEnd();
    taken_any_ = false;
    watch_tick_ends(false);
    watched_tick_ = 0;
    bios_set_tick_read_hook(on_tick_read);
    stack_->reset();
}

void Console::entry() {
    Console* self = g_console;
    self->stack_->entered();
    try {
        zvk_main();
    } catch (const ProgramEnd&) {
    }
    self->ended_ = true;
    self->stack_->to_host(true);
    std::abort();  // never resumed
}

void Console::on_end(int status, char* const* chain) {
    Console* self = g_console;
    if (self->player_.shots_pending()) self->player_.take_shots();
    if (chain) {
        // The host starts it after its own ending work; back here only when it could not.
        for (char* const* a = chain; *a; ++a) self->end_.chain.emplace_back(*a);
        self->chain_pending_ = true;
        self->stack_->to_host(false);
        self->chain_pending_ = false;
        self->end_.chain.clear();
        return;
    }
    self->end_.status = status;
    // The shell's processes and the printer belong to the program; they end with it,
    // while what its stack refers to still exists.
    machine_stop();
    self->stack_->end_game(*self);
}

bool Console::advance(uint64_t until_ns) {
    if (ended_) return false;
    until_ns_ = until_ns;
    started_ = true;
    stack_->to_game();
    return !ended_ && !chain_pending_;
}

int console_exec(const std::vector<std::string>& chain) {
    machine_stop();  // the platform's ending work, as at a plain end
    std::vector<char*> argv;
    for (const std::string& a : chain) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execvp(argv[0], argv.data());
    const int error = errno;
    std::fprintf(stderr, "zarvok: cannot start '%s': %s\n", argv[0], std::strerror(error));
    errno = error;
    return error;
}

// The host has its turn first, so input it schedules for this very tick is
// played at this service point.
void Console::service() {
    note_tick_end();
    if (machine_now_ns() >= until_ns_) stack_->to_host(false);
    player_.service(tick(), in_tick_us());
    if (machine_quit_requested() && player_.shots_pending()) player_.take_shots();  // the way out starts now
}

uint32_t Console::in_tick_us() const { return script_in_tick_us(); }

void Console::request_quit() { machine_request_quit(); }

bool Console::take_frame(ConsoleFrame& frame, bool mono) {
    ConsoleFrame& t = *taken_;
    const uint8_t mode = vga_mode();
    const uint32_t serial = vga_state_serial();
    const uint8_t* vram = pc_segment(kSegVga);
    const uint8_t* cells = pc_segment(kSegColorText);
    const uint8_t* mono_cells = pc_segment(kSegMonoText);
    const bool graphics = mode == kModeGraphics;
    const int rows = graphics ? 200 : 25;
    const int row_bytes = graphics ? 320 : 160;
    const uint8_t* screen = graphics ? vram : cells;
    uint8_t* kept = graphics ? t.pixels : t.cells;

    bool any = !taken_any_ || serial != taken_serial_;
    t.all_changed = !taken_any_ || mode != t.mode || std::memcmp(t.dac, vga_dac(), sizeof t.dac) != 0;
    for (int y = 0; y < rows; ++y) {
        const bool changed = t.all_changed || std::memcmp(kept + y * row_bytes, screen + y * row_bytes, row_bytes) != 0;
        t.rows_changed[y] = changed;
        any |= changed;
    }
    for (int y = rows; y < 200; ++y) t.rows_changed[y] = false;
    if (!graphics && (vga_cursor_row() != t.cursor_row || vga_cursor_column() != t.cursor_column ||
                      vga_cursor_shape() != t.cursor_shape)) {
        if (t.cursor_row < 25) t.rows_changed[t.cursor_row] = true;
        if (vga_cursor_row() < 25) t.rows_changed[vga_cursor_row()] = true;
    }
    if (mono && std::memcmp(t.mono, mono_cells, sizeof t.mono) != 0) {
        std::memcpy(t.mono, mono_cells, sizeof t.mono);
        any = true;
    }
    if (!any) return false;
    taken_any_ = true;
    taken_serial_ = serial;
    t.mode = mode;
    std::memcpy(t.dac, vga_dac(), sizeof t.dac);
    // The other screen is kept as it is too, for a host that shows both.
    std::memcpy(t.pixels, vram, sizeof t.pixels);
    std::memcpy(t.cells, cells, sizeof t.cells);
    t.cursor_shape = vga_cursor_shape();
    t.cursor_column = vga_cursor_column();
    t.cursor_row = vga_cursor_row();
    t.machine_ns = machine_now_ns();
    frame = t;
    return true;
}

void Console::watch_tick_ends(bool on) {
    watching_ = on;
    tick_end_new_ = false;
}

const ConsoleFrame* Console::take_tick_end(uint32_t* tick) {
    if (!tick_end_new_) return nullptr;
    tick_end_new_ = false;
    *tick = tick_end_tick_;
    return tick_end_.get();
}

void Console::on_tick_read() {
    if (g_console) g_console->note_tick_end();
}

void Console::note_tick_end() {
    const uint32_t now = machine_ticks_since_start();
    if (now == watched_tick_) return;
    watched_tick_ = now;
    if (player_.shots_pending()) player_.take_shots();
    if (!watching_) return;
    ConsoleFrame& t = *tick_end_;
    t.mode = vga_mode();
    std::memcpy(t.dac, vga_dac(), sizeof t.dac);
    if (t.mode == kModeGraphics)
        std::memcpy(t.pixels, pc_segment(kSegVga), sizeof t.pixels);
    else
        std::memcpy(t.cells, pc_segment(kSegColorText), sizeof t.cells);
    t.cursor_shape = vga_cursor_shape();
    t.cursor_column = vga_cursor_column();
    t.cursor_row = vga_cursor_row();
    t.machine_ns = machine_now_ns();
    tick_end_tick_ = now - 1;
    tick_end_new_ = true;
}

uint64_t ConsolePacer::wait_ns(uint64_t host_ns, uint64_t machine_ns) {
    const int64_t lag = lag_ns(host_ns, machine_ns);
    if (lag < -static_cast<int64_t>(lead_ns_)) return static_cast<uint64_t>(-lag);
    // The host stalled (or a child program ran): do not race to catch up.
    if (lag > static_cast<int64_t>(max_lag_ns_)) origin_ns_ += lag - static_cast<int64_t>(max_lag_ns_);
    return 0;
}

uint64_t console_host_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
