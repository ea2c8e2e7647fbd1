// The DOS shell's command interpreter on a pseudo-terminal (see terminal.h).
#include "platform/terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"

#ifdef ZARVOK_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
// Headless: how long a shell may take to start answering, at its start and
// after a key; the silence that counts as "done answering"; and the longest
// an answer, or the shell's end, may take.
struct SettleTimes {
    int first_answer_start_ms, first_answer_key_ms, quiet_ms, cap_ms;
};
constexpr SettleTimes kSettle{3000, 500, 30, 3000};
// Most bytes taken from the shell per clock tick: a shell that floods its
// terminal waits on it (the pty fills up) instead of slowing the game.
constexpr size_t kReadPerTick = 4096;
// How long each signal of the session's end is given before the next.
constexpr int kEndGraceMs = 250;

int64_t wall_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the shell is gone or not reading: drop the rest
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

uint8_t* text_cell(int column, int row) {
    return pc_segment(kSegColorText) + (row * kColumns + column) * 2;
}

// One running interpreter.
// Its screen and terminal are freed with it, also when the program ends while
// the shell is up (the game's stack unwound through terminal_system).
struct Session {
    Session() = default;
    Session(const Session&) = delete;
    ~Session();
    int fd = -1;
    pid_t pid = -1;
    bool hangup = false;  // the pty reported end of file
    uint32_t budget_tick = 0xFFFFFFFF;
    size_t budget_left = 0;  // bytes still to be read in that tick
    bool dirty = true;
    int cursor_row = 0, cursor_column = 0;
    bool cursor_visible = true;
    uint16_t cursor_shape = 0;
#ifdef ZARVOK_HAVE_VTERM
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
#else
    int escape = 0;  // 0 none, 1 after Esc, 2 in a CSI, 3 in an OSC
    uint32_t utf8 = 0;
    int utf8_left = 0;
#endif
};

Session* g_session = nullptr;

// The processes of the shell's session (it is the session's leader), zombies left out.
std::vector<pid_t> session_members(pid_t leader) {
    std::vector<pid_t> members;
    DIR* proc = opendir("/proc");
    if (!proc) return members;
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end) continue;
        char path[64], line[512];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE* f = std::fopen(path, "r");
        if (!f) continue;
        const bool got = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        const char* close_paren = got ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        long ppid = 0, group = 0, session = 0;
        if (close_paren && std::sscanf(close_paren + 1, " %c %ld %ld %ld", &state, &ppid, &group, &session) == 4 &&
            state != 'Z' && (session == leader || group == leader))
            members.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return members;
}

// Ends everything the shell left running: a hang-up to its process group and
// session, and after a short grace a termination signal, then a kill. Our own
// child is reaped on the way, so it does not linger as a zombie.
void end_session(pid_t leader, bool leader_reaped) {
    const int signals[] = {SIGHUP, SIGTERM, SIGKILL};
    for (int sig : signals) {
        bool anyone = false;
        if (!leader_reaped && waitpid(leader, nullptr, WNOHANG) == leader) leader_reaped = true;
        for (pid_t pid : session_members(leader)) {
            kill(pid, sig);
            if (sig == SIGHUP) kill(pid, SIGCONT);  // a stopped job hears it too
            anyone = true;
        }
        if (kill(-leader, sig) == 0) anyone = true;
        if (!anyone) return;
        const int64_t start = wall_ms();
        while (wall_ms() - start < kEndGraceMs) {
            if (!leader_reaped && waitpid(leader, nullptr, WNOHANG) == leader) leader_reaped = true;
            if (session_members(leader).empty() && (leader_reaped || kill(leader, 0) != 0)) return;
            usleep(5000);
        }
    }
}

void hang_up_at_exit() {
    if (g_session && g_session->pid > 0) end_session(g_session->pid, false);
}

// ---- the screen ----

#ifdef ZARVOK_HAVE_VTERM
// VGA text colours as 8-bit RGB, for terminal colours given as RGB.
const uint8_t kVgaRgb[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
// ANSI colour order (black red green yellow blue magenta cyan white) to VGA's.
const uint8_t kAnsiToVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

uint8_t text_colour(const VTermScreen* screen, VTermColor colour, uint8_t fallback) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return fallback;
    if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
        uint8_t idx = colour.indexed.idx;
        return static_cast<uint8_t>(kAnsiToVga[idx & 7] | (idx & 8));
    }
    vterm_screen_convert_color_to_rgb(screen, &colour);
    int best = 0, best_distance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        int dr = colour.rgb.red - kVgaRgb[i][0], dg = colour.rgb.green - kVgaRgb[i][1];
        int db = colour.rgb.blue - kVgaRgb[i][2];
        int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

void render(Session& s) {
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            VTermScreenCell cell;
            if (!vterm_screen_get_cell(s.screen, VTermPos{row, column}, &cell)) continue;
            uint32_t ch = cell.chars[0];
            uint8_t fg = text_colour(s.screen, cell.fg, 7);
            uint8_t bg = text_colour(s.screen, cell.bg, 0);
            if (cell.attrs.bold && fg < 8) fg = static_cast<uint8_t>(fg | 8);
            if (cell.attrs.reverse) std::swap(fg, bg);
            uint8_t* out = text_cell(column, row);
            out[0] = ch == 0 || ch == static_cast<uint32_t>(-1) ? ' ' : terminal_cp437(ch);
            out[1] = static_cast<uint8_t>(((bg & 7) << 4) | fg);
        }
    }
}

int on_damage(VTermRect, void* user) {
    static_cast<Session*>(user)->dirty = true;
    return 1;
}

int on_movecursor(VTermPos pos, VTermPos, int visible, void* user) {
    Session& s = *static_cast<Session*>(user);
    s.cursor_row = pos.row;
    s.cursor_column = pos.col;
    s.cursor_visible = visible != 0;
    s.dirty = true;
    return 1;
}

int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    Session& s = *static_cast<Session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        s.cursor_visible = value->boolean != 0;
        s.dirty = true;
    }
    return 1;
}

void on_output(const char* bytes, size_t size, void* user) {
    write_all(static_cast<Session*>(user)->fd, bytes, size);
}

void screen_open(Session& s) {
    s.vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(s.vt, 1);
    vterm_output_set_callback(s.vt, on_output, &s);
    s.screen = vterm_obtain_screen(s.vt);
    static VTermScreenCallbacks callbacks = {};
    callbacks.damage = on_damage;
    callbacks.movecursor = on_movecursor;
    callbacks.settermprop = on_settermprop;
    vterm_screen_set_callbacks(s.screen, &callbacks, &s);
    vterm_state_set_bold_highbright(vterm_obtain_state(s.vt), 1);
    vterm_screen_reset(s.screen, 1);
}

void screen_close(Session& s) {
    vterm_free(s.vt);
    s.vt = nullptr;
}

void screen_feed(Session& s, const char* bytes, size_t size) {
    vterm_input_write(s.vt, bytes, size);
    vterm_screen_flush_damage(s.screen);
}
#else
// Without libvterm: a plain teletype that skips escape sequences.
void render(Session&) {}
void screen_open(Session&) {
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) text_cell(column, row)[0] = ' ';
    vga_set_cursor_pos(0, 0);
}
void screen_close(Session&) {}

void teletype(Session& s, uint8_t c) {
    bios_teletype(c);
    s.cursor_column = vga_cursor_column();
    s.cursor_row = vga_cursor_row();
}

void screen_feed(Session& s, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        uint8_t c = static_cast<uint8_t>(bytes[i]);
        if (s.escape == 1) {
            s.escape = c == '[' ? 2 : (c == ']' ? 3 : 0);
            continue;
        }
        if (s.escape == 2) {
            if (c >= 0x40 && c <= 0x7E) s.escape = 0;
            continue;
        }
        if (s.escape == 3) {
            if (c == 7 || c == 0x1B) s.escape = c == 0x1B ? 1 : 0;
            continue;
        }
        if (s.utf8_left > 0 && (c & 0xC0) == 0x80) {
            s.utf8 = (s.utf8 << 6) | (c & 0x3F);
            if (--s.utf8_left == 0) teletype(s, terminal_cp437(s.utf8));
            continue;
        }
        s.utf8_left = 0;
        if (c == 0x1B) {
            s.escape = 1;
        } else if (c >= 0xC0) {
            s.utf8_left = c >= 0xF0 ? 3 : (c >= 0xE0 ? 2 : 1);
            s.utf8 = c & (0x3F >> s.utf8_left);
        } else if (c == '\t') {
            do teletype(s, ' ');
            while (s.cursor_column % 8 != 0);
        } else if (c >= 0x20 || c == '\r' || c == '\n' || c == '\b') {
            teletype(s, c < 0x80 ? c : '?');
        }
    }
    s.dirty = true;
}
#endif

void show(Session& s) {
    if (!s.dirty) return;
    s.dirty = false;
    render(s);
    vga_set_cursor_pos(static_cast<uint8_t>(s.cursor_column), static_cast<uint8_t>(s.cursor_row));
    vga_set_cursor_shape(s.cursor_visible ? s.cursor_shape : static_cast<uint16_t>(s.cursor_shape | 0x2000));
}

// ---- the keyboard ----

#ifdef ZARVOK_HAVE_VTERM
// A PC key and the terminal's key for it.
struct VtKey {
    uint8_t code;   // the scan code, or the character
    VTermKey key;
    VTermModifier mod;
};

// Sends the terminal's key for code; false when the table lacks it.
template <size_t N>
bool send_vt_key(Session& s, const VtKey (&keys)[N], uint8_t code) {
    for (const VtKey& k : keys) {
        if (k.code == code) {
            vterm_keyboard_key(s.vt, k.key, k.mod);
            return true;
        }
    }
    return false;
}
#endif

// A key without a character, by its BIOS scan code.
void send_extended(Session& s, uint8_t scan) {
#ifdef ZARVOK_HAVE_VTERM
    const VtKey keys[] = {
        {0x48, VTERM_KEY_UP, VTERM_MOD_NONE},     {0x50, VTERM_KEY_DOWN, VTERM_MOD_NONE},
        {0x4B, VTERM_KEY_LEFT, VTERM_MOD_NONE},   {0x4D, VTERM_KEY_RIGHT, VTERM_MOD_NONE},
        {0x73, VTERM_KEY_LEFT, VTERM_MOD_CTRL},   {0x74, VTERM_KEY_RIGHT, VTERM_MOD_CTRL},
        {0x47, VTERM_KEY_HOME, VTERM_MOD_NONE},   {0x4F, VTERM_KEY_END, VTERM_MOD_NONE},
        {0x49, VTERM_KEY_PAGEUP, VTERM_MOD_NONE}, {0x51, VTERM_KEY_PAGEDOWN, VTERM_MOD_NONE},
        {0x52, VTERM_KEY_INS, VTERM_MOD_NONE},    {0x53, VTERM_KEY_DEL, VTERM_MOD_NONE},
    };
    if (send_vt_key(s, keys, scan)) return;
    if (scan >= 0x3B && scan <= 0x44)
        vterm_keyboard_key(s.vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(scan - 0x3B + 1)), VTERM_MOD_NONE);
    if (scan == 0x85 || scan == 0x86)
        vterm_keyboard_key(s.vt, static_cast<VTermKey>(VTERM_KEY_FUNCTION(scan - 0x85 + 11)), VTERM_MOD_NONE);
#else
    struct {
        uint8_t scan;
        const char* bytes;
    } const keys[] = {
        {0x48, "\x1b[A"}, {0x50, "\x1b[B"},  {0x4B, "\x1b[D"},  {0x4D, "\x1b[C"},  {0x47, "\x1b[H"},
        {0x4F, "\x1b[F"}, {0x49, "\x1b[5~"}, {0x51, "\x1b[6~"}, {0x52, "\x1b[2~"}, {0x53, "\x1b[3~"},
    };
    for (const auto& k : keys)
        if (k.scan == scan) write_all(s.fd, k.bytes, std::strlen(k.bytes));
#endif
}

void send_key(Session& s, uint16_t scan_char) {
    uint8_t ch = static_cast<uint8_t>(scan_char), scan = static_cast<uint8_t>(scan_char >> 8);
    if (ch == 0 || ch == 0xE0) {
        send_extended(s, scan);
        return;
    }
#ifdef ZARVOK_HAVE_VTERM
    // The control characters that are keys of their own.
    const VtKey keys[] = {
        {8, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE}, {9, VTERM_KEY_TAB, VTERM_MOD_NONE},
        {13, VTERM_KEY_ENTER, VTERM_MOD_NONE},    {27, VTERM_KEY_ESCAPE, VTERM_MOD_NONE},
    };
    if (send_vt_key(s, keys, ch)) return;
    if (ch < 0x20) {
        char raw = static_cast<char>(ch);  // Ctrl-C and friends reach the line discipline as they are
        write_all(s.fd, &raw, 1);
        return;
    }
    vterm_keyboard_unichar(s.vt, terminal_unicode(ch), VTERM_MOD_NONE);
#else
    char raw = static_cast<char>(ch == 8 ? 0x7F : ch);
    if (ch < 0x80) {
        write_all(s.fd, &raw, 1);
    } else {
        unsigned int u = terminal_unicode(ch);
        char utf8[4] = {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F)), 0, 0};
        if (u >= 0x800) {
            utf8[0] = static_cast<char>(0xE0 | (u >> 12));
            utf8[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            utf8[2] = static_cast<char>(0x80 | (u & 0x3F));
        }
        write_all(s.fd, utf8, std::strlen(utf8));
    }
#endif
}

// ---- the pseudo-terminal ----

// Reads what the shell wrote, waiting up to timeout_ms for it. Returns the
// bytes read; 0 when nothing came; -1 when this tick's share has been read.
int pump(Session& s, int timeout_ms) {
    if (s.hangup) return 0;
    const uint32_t tick = machine_ticks_since_start();
    if (tick != s.budget_tick) {
        s.budget_tick = tick;
        s.budget_left = kReadPerTick;
    }
    if (s.budget_left == 0) return -1;
    pollfd p{s.fd, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready <= 0) return 0;
    char buf[kReadPerTick];
    ssize_t n = read(s.fd, buf, s.budget_left < sizeof buf ? s.budget_left : sizeof buf);
    if (n > 0) s.budget_left -= static_cast<size_t>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (n <= 0) {
        s.hangup = true;  // EIO: every holder of the terminal's other side has closed it
        return 0;
    }
    screen_feed(s, buf, static_cast<size_t>(n));
    return static_cast<int>(n);
}

// The child has ended (it is not reaped here).
bool child_gone(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Reaps the child once it has ended.
bool exited(pid_t pid, int* status) {
    if (!child_gone(pid)) return false;
    waitpid(pid, status, 0);
    return true;
}

// Headless: lets the shell finish answering before machine time goes on.
void settle(Session& s, int first_answer_ms) {
    const int64_t start = wall_ms();
    int got = 0;
    while (!s.hangup && (got = pump(s, 10)) == 0) {
        if (wall_ms() - start >= first_answer_ms) return;
        if (child_gone(s.pid)) break;
    }
    if (got < 0) return;  // this tick has had its share
    while (!s.hangup && wall_ms() - start < kSettle.cap_ms && pump(s, kSettle.quiet_ms) > 0) {
    }
}

#ifndef __EMSCRIPTEN__
// A variable of the PC's environment, as the shell is started with it.
std::string variable(const std::vector<std::string>& env, const char* name) {
    const size_t n = std::strlen(name);
    for (const std::string& e : env)
        if (e.size() > n && e.compare(0, n, name) == 0 && e[n] == '=') return e.substr(n + 1);
    return "";
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool is_our_variable(const char* entry) {
    return std::strncmp(entry, "PS1=", 4) == 0 || std::strncmp(entry, "ZVKPS1_", 7) == 0 ||
           std::strncmp(entry, "TERM=", 5) == 0;
}
#endif

// Starts the interpreter; -1 with why set when it could not be started.
pid_t start(Session& s, const char* command, std::string& why) {
    if (!machine_config().grants.child_processes) {
        why = "this host starts no programs";
        return -1;
    }
#ifdef __EMSCRIPTEN__
    (void)s;
    (void)command;
    why = "a web page has none";
    return -1;
#else
    const std::vector<std::string> dos_env = dos_environment();
    const std::string comspec = variable(dos_env, "COMSPEC");
    const std::string shell = variable(dos_env, "SHELL");
    std::string program = !comspec.empty() ? comspec : (!shell.empty() ? shell : "/bin/sh");

    std::vector<std::string> args{program};
    bool interactive = command == nullptr || std::strcmp(command, "command") == 0;
    if (base_name(program) == "bash") args.push_back("--norc");  // its rc files would replace the prompt
    if (!interactive) {
        args.push_back("-c");
        args.push_back(command);
    }

    const std::string dos_prompt = variable(dos_env, "PROMPT");
    TerminalPrompt prompt =
        terminal_prompt(!dos_prompt.empty() ? dos_prompt.c_str() : "$p$g", static_cast<char>('A' + dos_getdrive()));
    std::vector<std::string> env;
    for (const std::string& e : dos_env)
        if (!is_our_variable(e.c_str())) env.push_back(e);
    env.push_back("PS1=" + prompt.ps1);
    for (const auto& [name, value] : prompt.variables) env.push_back(name + "=" + value);
#ifdef ZARVOK_HAVE_VTERM
    env.push_back("TERM=xterm");
#else
    env.push_back("TERM=dumb");
#endif

    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int report[2];  // the child's exec error, if any; closed by a successful exec
    if (pipe2(report, O_CLOEXEC) != 0) {
        why = std::strerror(errno);
        return -1;
    }
    winsize size{kRows, kColumns, 0, 0};
    std::fflush(nullptr);
    pid_t pid = forkpty(&s.fd, nullptr, nullptr, &size);
    if (pid == 0) {
        close(report[0]);
        close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);  // the game's files are not the shell's
        // Nor its signals: a game started in the background has SIGINT ignored, and an
        // ignored signal stays ignored across exec, so Ctrl-C would not reach the shell.
        struct sigaction fresh {};
        fresh.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; sig++) sigaction(sig, &fresh, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execvpe(argv[0], argv.data(), envp.data());
        int error = errno;
        ssize_t ignored = write(report[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        why = std::strerror(errno);
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t n;
    do n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n > 0) {
        why = argv[0] + std::string(": ") + std::strerror(error);
        waitpid(pid, nullptr, 0);
        close(s.fd);
        s.fd = -1;
        return -1;
    }
    fcntl(s.fd, F_SETFL, fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    return pid;
#endif
}

}  // namespace

TerminalPrompt terminal_prompt(const char* dos_prompt, char drive_letter) {
    TerminalPrompt out;
    std::string literal;
    auto flush = [&] {
        if (literal.empty()) return;
        std::string name = "ZVKPS1_" + std::to_string(out.variables.size());
        out.ps1 += "${" + name + "}";
        out.variables.emplace_back(name, literal);
        literal.clear();
    };
    for (const char* p = dos_prompt; *p; ++p) {
        if (*p != '$') {
            literal += *p;
            continue;
        }
        if (!p[1]) break;  // a lone $ at the end shows nothing
        switch (*++p | 0x20) {
            case 'p':
                flush();
                out.ps1 += "${PWD}";
                break;
            case 'g':
                literal += '>';
                break;
            case 'l':
                literal += '<';
                break;
            case 'b':
                literal += '|';
                break;
            case 'q':
                literal += '=';
                break;
            case 'n':
                literal += drive_letter;
                break;
            case 'e':
                literal += '\x1b';
                break;
            case 'h':
                literal += '\b';
                break;
            default:
                if (*p == '$') literal += '$';
                if (*p == '_') literal += '\n';
                break;
        }
    }
    flush();
    return out;
}

Session::~Session() {
    if (fd >= 0) close(fd);
#ifdef ZARVOK_HAVE_VTERM
    if (vt) screen_close(*this);
#endif
}

unsigned char terminal_cp437(unsigned int codepoint) {
    if (codepoint >= 0x20 && codepoint < 0x7F) return static_cast<unsigned char>(codepoint);
    for (int i = 0; i < 128; ++i)
        if (kCp437Unicode[128 + i] == codepoint) return static_cast<unsigned char>(128 + i);
    return '?';
}

unsigned int terminal_unicode(unsigned char cp437) {
    return cp437 < 128 ? cp437 : kCp437Unicode[cp437];
}

namespace {
unsigned g_runs = 0;
}  // namespace

unsigned terminal_runs() { return g_runs; }
void terminal_reset() { g_runs = 0; }

int terminal_system(const char* command) {
    ++g_runs;
    // A host with an end handler ends the shell's processes itself (terminal_stop).
    static bool registered = false;
    if (!registered && !machine_end_handler()) {
        registered = true;
        std::atexit(hang_up_at_exit);
    }
    Session s;
    s.cursor_shape = vga_cursor_shape();
    screen_open(s);
    std::string why;
    s.pid = start(s, command, why);
    if (s.pid < 0) {
        screen_close(s);
        // The text screen says why, for whoever looks there.
        dos_puts(("No command interpreter: " + why + "\r\n").c_str());
        return -1;
    }
    g_session = &s;
    const bool realtime = machine_config().realtime;
    if (!realtime) settle(s, kSettle.first_answer_start_ms);
    show(s);

    int status = 0;
    for (;;) {
        while (bios_key_available()) {
            send_key(s, bios_key_read());
            if (!realtime) settle(s, kSettle.first_answer_key_ms);  // as a typist would, one answer at a time
        }
        pump(s, realtime ? 1 : 0);
        show(s);
        if (s.hangup && !realtime) {  // the shell is ending: its end takes no machine time
            const int64_t start = wall_ms();
            while (!child_gone(s.pid) && wall_ms() - start < kSettle.cap_ms) usleep(1000);
        }
        if (exited(s.pid, &status)) {
            while (pump(s, 0) > 0) {
            }
            show(s);
            break;
        }
        machine_spend_ns(realtime ? 1'000'000 : kIdleCostNs);
    }
    g_session = nullptr;
    end_session(s.pid, true);  // what the shell started dies with it
    close(s.fd);
    s.fd = -1;
    screen_close(s);
    vga_set_cursor_shape(s.cursor_shape);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void terminal_stop() {
    hang_up_at_exit();
    g_session = nullptr;
}
