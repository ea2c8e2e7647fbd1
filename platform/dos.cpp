// DOS and run-time library services: environment, console, keyboard input,
// speaker, printer, clock, directories, programs, temporary files, exit.
#include "platform/dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/host_file.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "platform/uart.h"
#include "platform/vga.h"

namespace {
FILE* g_console_sink = nullptr;
// Holds 0 to 255 while a scan code waits to be handed out, and -1 when none does. The test is for
// a negative value because 0 counts as a waiting code.
int g_pending_scan = -1;      // second half of an extended key for dos_getch
uint8_t g_break_flag = 1;
uint32_t g_rand_seed = 1;
FILE* g_printer = nullptr;
bool g_printer_is_pipe = false;
// Remembered so that later characters do not try the open again; dos_reset clears it for another
// attempt.
bool g_printer_failed = false;  // the printer file could not be opened: output is dropped
int g_drive = 2;              // C:
// The PC's own environment and directory, when the host keeps its own to itself.
std::vector<std::string> g_environment;  // "NAME=value"
std::string g_directory;
// The program's exit list, run last registered first. It is the machine's, so a
// reset empties it. dos_exit runs it before the host's own exit functions; the
// host runs what is left when the process ends another way.
std::vector<void (*)()> g_exit_list;

// Each entry leaves the list before it runs, so a function that calls dos_exit or registers
// another function cannot start itself again. With A then B registered, B runs first, then A.
void run_exit_list() {
    while (!g_exit_list.empty()) {
        void (*fn)() = g_exit_list.back();
        g_exit_list.pop_back();
        fn();
    }
}

// A cell is two bytes, the character and then its attribute: column 2 of row 1 lies at (80 + 2) *
// 2 = 164. Nothing is range-checked here, so callers must keep to columns 0-79 and rows 0-24.
uint8_t* text_cell(int column, int row) { return pc_segment(kSegColorText) + (row * 80 + column) * 2; }

// Called for each printed character, but it does work only while no stream is open and no open has
// failed. An empty command, a failed pipe or a failed fork falls through to the printer file.
void open_printer() {
    if (g_printer || g_printer_failed) return;
    const MachineConfig& config = machine_config();
    if (!config.printer_command.empty()) {
        // The command is split on spaces and started directly, never through a shell.
        std::vector<std::string> words;
        std::string word;
        // The added space ends the last word, and runs of spaces yield no empty words. Quotes have
        // no special meaning: lp -o "a b" becomes the four words lp, -o, "a and b".
        for (char c : config.printer_command + " ") {
            if (c == ' ') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        int fds[2];
        if (!words.empty() && pipe(fds) == 0) {
            pid_t pid = fork();
            if (pid == 0) {
                dup2(fds[0], 0);
                close(fds[0]);
                close(fds[1]);
                std::vector<char*> argv;
                for (auto& w : words) argv.push_back(w.data());
                argv.push_back(nullptr);
                execvp(argv[0], argv.data());
                // Reached only when the program could not be started. _exit skips the exit
                // functions and stdio buffers inherited from the parent, which std::exit would run
                // and write a second time.
                _exit(127);
            }
            // The parent only writes, so it gives up the read end. Were it kept, writes after the
            // command's end would fill the pipe and block instead of failing.
            close(fds[0]);
            if (pid > 0) {
                signal(SIGPIPE, SIG_IGN);  // a print command that ends early is a printer error, not our end
                // A program started later must not inherit the write end, or the print command
                // would not see end of input when this process closes its own copy.
                fcntl(fds[1], F_SETFD, FD_CLOEXEC);
                g_printer = fdopen(fds[1], "w");
                g_printer_is_pipe = true;
                return;
            }
            close(fds[1]);
        }
    }
    // Appended to, never through a link, never a FIFO or device.
    g_printer = host_open_append(config.printer_file.c_str());
    g_printer_is_pipe = false;
    g_printer_failed = g_printer == nullptr;
}

// Closing flushes what is buffered and, for a pipe, gives the command its end of input. WNOHANG
// collects children that have already ended without waiting for one still printing. As g_printer
// returns to null, the next printed character opens the printer again.
void close_printer() {
    if (!g_printer) return;
    std::fclose(g_printer);
    if (g_printer_is_pipe) {
        int status;
        while (waitpid(-1, &status, WNOHANG) > 0) {
        }
    }
    g_printer = nullptr;
}
}  // namespace

void dos_reset() {
    g_console_sink = machine_config().echo_console ? stdout : nullptr;
    g_pending_scan = -1;
    g_break_flag = 1;
    g_rand_seed = 1;
    g_drive = 2;
    g_exit_list.clear();
    close_printer();
    g_printer_failed = false;
    // dos_host_path reads g_directory at each call, so a later dos_chdir takes effect without
    // registering the resolver again.
    host_file_set_resolver(dos_host_path);
    g_environment = machine_config().environment;
    g_directory = machine_config().directory;
    if (g_directory.empty()) {
        char here[4096];
        g_directory = getcwd(here, sizeof here) ? here : "/";
    }
    // The BIOS data area lists the COM ports that exist.
    for (int i = 0; i < 4; ++i) {
        // One word per port at offsets 0, 2, 4 and 6: the port's base address, or 0 for a port
        // with no configuration. A gap stays in place, so COM2 is at offset 2 even when COM1 is
        // absent.
        pc_pokew(kSegBiosData, static_cast<uint16_t>(i * 2),
                 machine_config().com[i].empty() ? 0 : kComBase[i]);
    }
    // A host with an end handler closes the printer itself (dos_stop); the
    // process may outlive this program, or end it another way.
    static bool registered = false;
    // The static flag outlives resets, so repeated resets register the function once. The host
    // runs exit functions last registered first: when this comes before the first dos_atexit, the
    // exit list runs while the printer can still be closed after it.
    if (!registered && !machine_end_handler()) {
        registered = true;
        std::atexit(close_printer);
    }
}

void dos_stop() { close_printer(); }

std::string dos_host_path(const char* path) {
    if (machine_config().grants.process_directory || !path || path[0] == '/') return path ? path : "";
    return g_directory + (g_directory.size() > 1 ? "/" : "") + path;
}

uint8_t dos_break_flag() { return g_break_flag; }
void dos_set_break_flag(uint8_t on) { g_break_flag = on ? 1 : 0; }

namespace {
// The entry must be longer than the name and have '=' right after it, so a search for PATH does
// not stop at PATHX=1. Upper and lower case are distinct.
std::vector<std::string>::iterator own_variable(const char* name) {
    const size_t n = std::strlen(name);
    for (auto it = g_environment.begin(); it != g_environment.end(); ++it)
        if (it->size() > n && it->compare(0, n, name) == 0 && (*it)[n] == '=') return it;
    return g_environment.end();
}
}  // namespace

// From the PC's own table the result points into the stored entry, just past the '='. It must not
// be kept across a dos_putenv or dos_reset, which may move or destroy that entry.
const char* dos_getenv(const char* name) {
    machine_spend_ns(kDosCostNs);
    if (machine_config().grants.host_environment) return std::getenv(name);
    const auto it = own_variable(name);
    return it == g_environment.end() ? nullptr : it->c_str() + std::strlen(name) + 1;
}

std::vector<std::string> dos_environment() {
    if (!machine_config().grants.host_environment) return g_environment;
    extern char** environ;
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) all.emplace_back(*e);
    return all;
}

int dos_putenv(const char* name, const char* value) {
    machine_spend_ns(kDosCostNs);
    if (machine_config().grants.host_environment) return value ? setenv(name, value, 1) : unsetenv(name);
    // An empty name or one containing '=' could not be found again by its name, so it is refused
    // before the table changes.
    if (!*name || std::strchr(name, '=')) return -1;
    const auto it = own_variable(name);
    // The old entry goes first, so a name appears once after being set. Removing a name that is
    // not there still returns 0.
    if (it != g_environment.end()) g_environment.erase(it);
    if (value) g_environment.push_back(std::string(name) + "=" + value);
    return 0;
}

void bios_video_scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                       uint8_t right) {
    if (bottom > 24) bottom = 24;
    if (right > 79) right = 79;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // A count of 0, or one larger than the window, blanks the whole window: with 25 rows every
    // source row then falls outside it.
    if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
    for (int i = 0; i < height; ++i) {
        // Rows are filled from the edge the text moves towards, so each source row is read before
        // it is overwritten. Scrolling rows 0-24 up by 1 copies row 1 to row 0 first and blanks
        // row 24 last; scrolling down starts at row 24.
        int row = up ? top + i : bottom - i;
        int src = up ? row + lines : row - lines;
        bool blank = up ? src > bottom : src < top;
        for (int col = left; col <= right; ++col) {
            uint8_t* dst = text_cell(col, row);
            if (blank) {
                dst[0] = ' ';
                dst[1] = attr;
            } else {
                const uint8_t* from = text_cell(col, src);
                dst[0] = from[0];
                dst[1] = from[1];
            }
        }
    }
}

void bios_teletype(uint8_t c) {
    if (vga_mode() == kModeGraphics) return;
    int col = vga_cursor_column(), row = vga_cursor_row();
    switch (c) {
        case '\r': col = 0; break;
        case '\n': ++row; break;
        case '\b': if (col > 0) --col; break;
        case '\a': break;
        default:
            // Only the character byte is written; the cell keeps the attribute it had.
            text_cell(col, row)[0] = c;
            if (++col >= 80) {
                col = 0;
                ++row;
            }
            break;
    }
    if (row >= 25) {
        // The new bottom line takes its attribute from the cell in the cursor's column of the old
        // one, read before the scroll moves it. The row can exceed 24 by only one here, so one
        // line is enough.
        bios_video_scroll(true, 1, text_cell(col, 24)[1], 0, 0, 24, 79);
        row = 24;
    }
    vga_set_cursor_pos(static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

void dos_putc(int c) {
    machine_spend_ns(kDosCostNs);
    if (c == '\n') bios_teletype('\r');  // text-mode stream: LF goes out as CR LF
    bios_teletype(static_cast<uint8_t>(c));
    // The host copy gets the character as given, without the added CR.
    if (g_console_sink) std::fputc(c, g_console_sink);
}

void dos_puts(const char* s) {
    while (*s) dos_putc(static_cast<unsigned char>(*s++));
}

int dos_printf(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // At most 1023 characters reach the screen, while the return value is the length the whole
    // text would have had.
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    dos_puts(buf);
    return n;
}

void dos_flush_stdout() {
    if (g_console_sink) std::fflush(g_console_sink);
}

void dos_set_console_sink(FILE* sink) { g_console_sink = sink; }

// An extended key takes two calls: a key word of 3B00h returns 0 and then 3Bh. The stored half is
// served before the buffer is looked at, so the pair is not split by another key. While nothing
// waits, each turn spends idle time, which lets the machine's clock advance.
int dos_getch() {
    machine_spend_ns(kDosCostNs);
    for (;;) {
        if (g_pending_scan >= 0) {
            int scan = g_pending_scan;
            g_pending_scan = -1;
            return scan;
        }
        if (bios_key_available()) {
            uint16_t k = bios_key_read();
            int ch = k & 0xFF;
            if (ch == 3 && (k >> 8) == 0x2E) {  // Ctrl-C: DOS runs the break vector
                pc_call_vector(0x23);
                // If the break handler returns, the wait goes on and the Ctrl-C is not handed to
                // the caller.
                continue;
            }
            if (ch == 0 || ch == 0xE0) g_pending_scan = k >> 8;
            return ch;
        }
        machine_spend_ns(kIdleCostNs);
    }
}

int dos_kbhit() {
    machine_spend_ns(kDosCostNs);
    // The second half of an extended key counts as waiting, so a poll between the two dos_getch
    // calls does not lose it.
    return g_pending_scan >= 0 || bios_key_available();
}

void dos_sound(uint16_t hz) {
    // Zero would divide by zero below; the call leaves the speaker as it is, and dos_nosound is
    // what silences it.
    if (hz == 0) return;
    uint32_t divisor = kPitHz / hz;
    // The divisor is sent as two bytes, so a pitch too low for 16 bits plays at the lowest one
    // that fits.
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    pc_outp(0x43, 0xB6);
    pc_outp(0x42, static_cast<uint8_t>(divisor));
    pc_outp(0x42, static_cast<uint8_t>(divisor >> 8));
    // Only the two low bits are set and the rest of the port is written back as read; dos_nosound
    // clears the same two.
    pc_outp(0x61, pc_inp(0x61) | 3);
}

void dos_nosound() { pc_outp(0x61, pc_inp(0x61) & 0xFC); }

void dos_prn_putc(int c) {
    machine_spend_ns(kDosCostNs);
    open_printer();
    if (g_printer) std::fputc(c, g_printer);
}

void dos_prn_write(const char* s) {
    while (*s) dos_prn_putc(static_cast<unsigned char>(*s++));
}

void dos_prn_flush() {
    if (g_printer) std::fflush(g_printer);
}

DosDateTime dos_now() {
    machine_spend_ns(kDosCostNs);
    time_t s = static_cast<time_t>(machine_calendar_s());
    struct tm t;
    gmtime_r(&s, &t);  // the machine's clock already is local time
    // One hundredth is 10,000,000 ns: at 1,230,000,000 ns the quotient is 123 and the result 23.
    int hundredths = static_cast<int>((machine_now_ns() / 10'000'000ull) % 100);
    return DosDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, hundredths};
}

int64_t dos_time() {
    machine_spend_ns(kDosCostNs);
    return machine_calendar_s();
}

int dos_getdrive() { return g_drive; }
void dos_setdrive(int drive) {
    if (drive == 2) g_drive = drive;  // the only drive is C:
}

bool dos_getcwd(char* buf, int size) {
    machine_spend_ns(kDosCostNs);
    if (machine_config().grants.process_directory) return getcwd(buf, static_cast<size_t>(size)) != nullptr;
    // The terminator needs room too: a path of 10 characters needs a size of at least 11. On
    // failure buf is not written.
    if (size <= 0 || g_directory.size() >= static_cast<size_t>(size)) return false;
    std::memcpy(buf, g_directory.c_str(), g_directory.size() + 1);
    return true;
}

int dos_chdir(const char* path) {
    machine_spend_ns(kDosCostNs);
    if (machine_config().grants.process_directory) return chdir(path) == 0 ? 0 : -1;
    // The PC's own directory: the same rules as chdir, the process's left alone.
    std::string target = dos_host_path(path);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    char resolved[4096];
    // Resolving removes links and ".." parts, so g_directory stays absolute. It is assigned only
    // after every check has passed; a failed call keeps the old directory.
    if (!realpath(target.c_str(), resolved)) return -1;
    g_directory = resolved;
    return 0;
}

int dos_execvp(const char* program, char* const argv[]) {
    if (!machine_config().grants.child_processes) {
        errno = EPERM;
        return -1;
    }
    // A successful execvp discards this process's memory, including stdio buffers not yet written.
    std::fflush(nullptr);
    // The host that drives the machine starts the program itself, after its
    // own ending work; the program is then over.
    if (MachineEndHandler end = machine_end_handler()) {
        end(0, argv);
        return -1;
    }
    execvp(program, argv);
    return -1;
}

FILE* dos_tmpfile_create(char* name, int size) {
    machine_spend_ns(kDosCostNs);
    const char* dir = machine_config().grants.host_environment ? std::getenv("TMPDIR") : nullptr;
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zvkXXXXXX";
    // The name has a fixed length, so the check can precede creation: /tmp/zvkXXXXXX is 14
    // characters and needs a size of 15. No file is left behind when the buffer is too small.
    if (static_cast<int>(pattern.size()) >= size) return nullptr;
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    int fd = mkstemp(path.data());  // O_EXCL, mode 0600
    if (fd < 0) return nullptr;
    fchmod(fd, S_IRUSR | S_IWUSR);
    FILE* f = fdopen(fd, "w+b");
    if (!f) {
        close(fd);
        unlink(path.data());
        return nullptr;
    }
    std::memcpy(name, path.data(), path.size());
    return f;
}

int dos_remove(const char* path) {
    machine_spend_ns(kDosCostNs);
    return std::remove(path);
}

int dos_rand() {
    // The unsigned arithmetic wraps at 32 bits, which is part of the sequence. From seed 1 the new
    // seed is 1103527590, and its upper half gives 16838.
    g_rand_seed = g_rand_seed * 1103515245u + 12345u;
    return static_cast<int>((g_rand_seed >> 16) & 0x7FFF);
}

// Four interleaved steps of the same generator (seed n + 4 from seed n), so
// that a batch does not wait on one multiply after another.
void dos_rand_n(int16_t* out, int n) {
    constexpr uint32_t kMul = 1103515245u, kAdd = 12345u;
    // Two steps of s * m + a make s * m * m + a * (m + 1); applying the same rule to that pair
    // gives the four-step constants.
    constexpr uint32_t kMul2 = kMul * kMul, kAdd2 = kAdd * (kMul + 1);
    constexpr uint32_t kMul4 = kMul2 * kMul2, kAdd4 = kAdd2 * (kMul2 + 1);
    if (n <= 0) return;
    uint32_t seed[4];  // the seeds of values 1 to 4
    seed[0] = g_rand_seed * kMul + kAdd;
    for (int k = 1; k < 4; k++) seed[k] = seed[k - 1] * kMul + kAdd;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int k = 0; k < 4; k++) out[i + k] = static_cast<int16_t>((seed[k] >> 16) & 0x7FFF);
        // The shared seed must end as that of the last value written, so that dos_rand continues
        // the sequence. For n = 6 this stores the fourth seed, and the tail loop then stores the
        // fifth and the sixth.
        g_rand_seed = seed[3];
        for (int k = 0; k < 4; k++) seed[k] = seed[k] * kMul4 + kAdd4;
    }
    for (int k = 0; i + k < n; k++) {
        out[i + k] = static_cast<int16_t>((seed[k] >> 16) & 0x7FFF);
        g_rand_seed = seed[k];
    }
}

void dos_srand(uint32_t seed) { g_rand_seed = seed; }

void dos_atexit(void (*fn)()) {
    static bool registered = false;
    // Registered with the host once per process, since the flag survives dos_reset while the list
    // itself is emptied. With an end handler, only dos_exit runs the list.
    if (!registered && !machine_end_handler()) {
        registered = true;
        std::atexit(run_exit_list);
    }
    g_exit_list.push_back(fn);
}

void dos_exit(int status) {
    run_exit_list();
    std::fflush(nullptr);
    if (MachineEndHandler end = machine_end_handler()) end(status, nullptr);
    // Reached when there is no end handler or it returns. The exit list is already empty, so a
    // run_exit_list registered with the host finds nothing to repeat.
    std::exit(status);
}
