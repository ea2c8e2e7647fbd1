/*
 * Makes a video clip by running the program again, headless, on the input kept since power-on.
 * begin() comes first: it empties the file store and installs the read hook that fills it, after
 * which keep() gathers script lines until cannot() gives a reason to stop. save() writes lines and
 * files into a scratch directory and spawns the render; poll() or finish() reaps it and clears the
 * directory. g_read has its own mutex because the hook fills it, while the object's members have
 * no lock. ReplayPictures ties a shown frame to a tick by comparing screen hashes.
 */
#include "frontend/sdl/instant_replay.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "frontend/shared/data_dir.h"
#include "frontend/shared/input_script.h"
#include "frontend/shared/recording_header.h"
#include "platform/host_file.h"
#include "platform/terminal.h"
#include "platform/vga.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// The files the game read, each as it was when first read (a replay from
// power-on reads them in the same order, and writes the later versions itself).
struct ReadFiles {
    std::mutex mutex;
    bool on = false;
    fs::path dir;                              // the data directory
    std::map<std::string, std::string> files;  // name under dir, contents
    std::string too_big;                       // a file past kReplayFileMax_bytes
} g_read;

// Reads through the caller's descriptor with pread, which leaves the file offset alone, so the
// game's own reads still start where they would have. The lock is held for the whole copy.
void on_read(const std::string& path, int fd) {
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec).lexically_normal();
    std::lock_guard<std::mutex> lock(g_read.mutex);
    if (!g_read.on || ec) return;
    const fs::path rel = abs.lexically_relative(g_read.dir);
    // Outside the data directory: the front end's own reads (user-dirs.dirs), not the game's.
    if (rel.empty() || *rel.begin() == "..") return;
    // The first version wins: a file the game has since rewritten must not replace what it found
    // at first.
    if (g_read.files.count(rel.string())) return;
    std::string bytes;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        at += n;
        // Tested after the append, so a file of exactly the limit is kept and the buffer
        // overshoots by one block at most. The file itself is not stored; its name makes save()
        // refuse.
        if (bytes.size() > kReplayFileMax_bytes) {
            g_read.too_big = rel.string();
            return;
        }
    }
    g_read.files.emplace(rel.string(), std::move(bytes));
}

// The result of fclose counts too, since buffered bytes may fail to reach the disk only then. It
// stands first in the && so that the file is closed even after a short write.
bool write_whole(const fs::path& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

ReplayNote failed(const std::string& sign_why, const std::string& line_why) {
    return {"No clip:\n" + sign_why, "no clip: " + line_why, true};
}

}  // namespace

// The end is exclusive. With last_tick 999 and 30 seconds the span is 454 to 1000; with last_tick
// 99 it is 0 to 100, as the subtraction would otherwise wrap below zero.
ReplaySpan replay_span(uint32_t last_tick, int seconds) {
    const uint32_t ticks = static_cast<uint32_t>(std::lround(seconds * kTicksPerSecond));
    ReplaySpan s;
    s.to_tick = last_tick + 1;  // the clip ends as that tick ends, with its picture
    s.from_tick = s.to_tick > ticks ? s.to_tick - ticks : 0;
    return s;
}

// done() cuts the last five characters, ".webm", off this name to put a number in, so the ending
// must keep that length.
std::string replay_file_name(int64_t unix_s) {
    const std::time_t t = static_cast<std::time_t>(unix_s);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "zarvok-%Y%m%d-%H%M%S.webm", &tm);
    return buf;
}

// A span of 454 to 1000 becomes "--from 454t --to 1000t". save() points argv into the returned
// strings, so the vector has to outlive the spawn.
std::vector<std::string> replay_child_args(const ReplayRender& r) {
    std::vector<std::string> args = {
        "zarvok", "--headless", "--script", r.script, "--video", r.video,
        "--from", std::to_string(r.span.from_tick) + "t", "--to", std::to_string(r.span.to_tick) + "t",
        "--data-dir", r.data_dir,
        // As the script's header says too; given here, they cannot be taken from anywhere else.
        "--start-time", recording_calendar_text(r.machine.start_time_s),
        "--heap", std::to_string(r.machine.heap_budget_bytes),
    };
    if (!r.machine.ems) args.push_back("--no-ems");
    return args;
}

// Reads pixels in graphics mode and cells otherwise, never both. The text cursor is not part of
// the hash, so two screens that differ only there count as the same picture.
uint64_t replay_screen_hash(uint8_t mode, const uint8_t* dac, const uint8_t* pixels, const uint8_t* cells) {
    // Twice a tick on the window's machine thread: four independent lanes of
    // eight bytes, so the multiplies overlap (one lane cost about 0.1 % of a core).
    uint64_t lane[4] = {1469598103934665603ull, 0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull};
    // A multiply carries changes upward only; the shift brings the high bits back down for the
    // next round.
    auto mix = [](uint64_t h, uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    };
    // The palette, pixels and cells are whole multiples of 32 bytes (24, 2000 and 125 blocks), so
    // here the byte loop serves just the mode.
    auto add = [&](const uint8_t* p, size_t n) {
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int j = 0; j < 4; ++j) {
                uint64_t w;
                std::memcpy(&w, p + i + 8 * j, 8);
                lane[j] = mix(lane[j], w);
            }
        for (; i < n; ++i) lane[0] = (lane[0] ^ p[i]) * 1099511628211ull;
    };
    add(&mode, 1);
    add(dac, 768);
    if (mode == kModeGraphics) add(pixels, 64000); else add(cells, 4000);
    uint64_t h = lane[0];
    for (int j = 1; j < 4; ++j) h = mix(h, lane[j]);
    return h;
}

// A ring of the last 256 ticks: tick 300 lands in slot 44 over tick 44. The tick is stored beside
// the hash so that last_tick() can tell an old entry from the one it wants.
void ReplayPictures::tick_ended(uint32_t tick, uint64_t screen_hash) { ended_[tick % kTicks] = {tick, screen_hash}; }

void ReplayPictures::handed(uint64_t machine_ns, uint64_t screen_hash) {
    frames_[next_frame_++ % kFrames] = {machine_ns, screen_hash};
}

// Finds the shown frame by its machine time, then walks back from the tick before now_tick to
// shown_tick, so the first equal hash is the latest one. With shown_tick 100 and now_tick 105 it
// tries 104 down to 100. The walk stops after 256 ticks, as far as the ring reaches.
uint32_t ReplayPictures::last_tick(uint64_t shown_ns, uint32_t shown_tick, uint32_t now_tick) const {
    for (const Frame& f : frames_) {
        if (f.machine_ns != shown_ns || now_tick == 0) continue;
        for (uint32_t t = now_tick - 1; t >= shown_tick && now_tick - t <= kTicks; --t) {
            const Ended& e = ended_[t % kTicks];
            if (e.tick == t && e.hash == f.hash) return t;
            // t is unsigned: going below zero would wrap to a huge tick instead of ending the
            // loop.
            if (t == 0) break;
        }
    }
    return shown_tick;
}

// Hands out a copy made under the lock, so save() can write the files to disk without holding up
// the read hook.
std::map<std::string, std::string> replay_read_files() {
    std::lock_guard<std::mutex> lock(g_read.mutex);
    return g_read.files;
}

// With no time to wait, finish() ends a running render at once, so neither the child nor its
// scratch directory outlives the object.
InstantReplay::~InstantReplay() {
    ReplayNote ignored;
    finish(0, ignored);
}

void InstantReplay::begin(const FrontendOptions& options) {
    machine_ = options.machine;
    header_ = recording_header(options.machine);
    seconds_ = options.clip_seconds;
    // cannot() keeps its first reason, so a second connected port changes nothing.
    for (const std::string& port : options.machine.com)
        if (!port.empty()) cannot("a COM port is connected");
    std::error_code ec;
    std::lock_guard<std::mutex> lock(g_read.mutex);
    g_read.dir = fs::current_path(ec);
    g_read.files.clear();
    g_read.too_big.clear();
    // Without a known current directory there is nothing to measure paths against, and on_read()
    // returns early.
    g_read.on = !ec;
    host_file_set_read_hook(on_read);
}

void InstantReplay::keep(const ScriptCommand& cmd) {
    if (cmd.op == ScriptOp::Shot || cmd.op == ScriptOp::Dump || !cannot_.empty()) return;
    const std::string line = script_line(cmd);
    if (line.empty()) return;
    // The extra 1 is the newline, so kept_ never grows past the limit. Going over gives up the
    // whole session, because a replay needs its input complete from power-on.
    if (kept_.size() + line.size() + 1 > kReplayKeptMax_bytes) {
        cannot("its input passed " + std::to_string(kReplayKeptMax_bytes >> 20) + " MB");
        return;
    }
    kept_ += line;
    kept_ += '\n';
}

// One way: nothing resets cannot_, and keep() adds nothing after it. shrink_to_fit asks for the
// memory back, which clear() alone would leave allocated.
void InstantReplay::cannot(const std::string& why) {
    if (!cannot_.empty()) return;
    cannot_ = why;
    kept_.clear();
    kept_.shrink_to_fit();
}

// One render at a time, since pid_, scratch_, video_ and target_ describe a single one. last_tick
// is the last tick whose picture belongs in the clip.
ReplayNote InstantReplay::save(uint32_t last_tick) {
    if (pid_ > 0) return failed("a clip is still being made", "a clip is still being made; try again when it is saved");
    if (cannot_.empty() && terminal_runs() > 0) cannot("the F9 shell ran");
    std::string too_big, data_dir;
    {
        // The lock must end with this block: replay_read_files() takes the same mutex, which is
        // not recursive.
        std::lock_guard<std::mutex> lock(g_read.mutex);
        too_big = g_read.too_big;
        data_dir = g_read.dir.string();
    }
    const std::map<std::string, std::string> files = replay_read_files();
    if (cannot_.empty() && !too_big.empty()) cannot(too_big + " is too big to keep");
    if (!cannot_.empty())
        return failed(cannot_, "this session cannot be played again from its input (" + cannot_ +
                                   "), so no clip of it can be made");

    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over for /tmp, because the child is given absolute paths.
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/zarvok-clip-XXXXXX";
    // mkdtemp puts the real name into pattern in place of the Xs.
    if (!mkdtemp(pattern.data())) return failed("no scratch directory", "cannot make a scratch directory: " +
                                                std::string(std::strerror(errno)));
    // Set as soon as the directory exists, so that clean() can remove it after a failure below.
    scratch_ = pattern;
    const fs::path scratch = scratch_, data = scratch / "data";
    std::error_code ec;
    bool ok = fs::create_directory(data, ec);
    std::string script;
    for (const std::string& line : header_) script += "# " + line + "\n";
    script += kept_;
    ok = ok && write_whole(scratch / "input.txt", script);
    for (const auto& [name, bytes] : files) {
        // Names may hold subdirectories. An error here is not looked at, as write_whole() then
        // fails on the missing directory.
        fs::create_directories((data / name).parent_path(), ec);
        ok = ok && write_whole(data / name, bytes);
    }
    if (!ok) {
        clean();
        return failed("the scratch files failed", "cannot write the scratch files in " + pattern);
    }

    std::string dir = videos_dir();
    if (dir.empty()) dir = data_dir;  // no videos directory: the data directory
    // Named now, so the file carries the time the clip was asked for, not the time the render
    // ended.
    target_ = (fs::path(dir) / replay_file_name(std::time(nullptr))).string();
    video_ = (scratch / "clip.webm").string();

    ReplayRender render{(scratch / "input.txt").string(), video_, data.string(),
                        replay_span(last_tick, seconds_), machine_};
    const std::vector<std::string> args = replay_child_args(render);
    std::vector<char*> argv;
    // These pointers lead into args, which must not change until posix_spawn has returned.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The render's input and ordinary output go nowhere; its stderr stays the game's.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // The file layer ignores SIGXFSZ; the render starts with every signal as a new program has it.
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Group 0 makes the child leader of a group numbered as its own pid, which finish() relies on
    // to signal the whole group.
    posix_spawnattr_setpgroup(&attr, 0);  // the terminal's Ctrl+C is for the game; the game ends the render
    // The render (and the parts it forks) runs only on time the game and its sound leave over.
    sched_param idle{};
    // SCHED_IDLE takes priority 0, the zeroed value.
    posix_spawnattr_setschedpolicy(&attr, SCHED_IDLE);
    posix_spawnattr_setschedparam(&attr, &idle);
    // An attribute set above has no effect unless its flag is named here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP |
                                        POSIX_SPAWN_SETSCHEDULER);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int error = posix_spawn(&pid, "/proc/self/exe", &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        clean();
        return failed("the render did not start", "cannot start the render: " + std::string(std::strerror(error)));
    }
    pid_ = pid;
    return {"Saving the last " + std::to_string(seconds_) + " s", "", false};
}

// Never blocks. A waitpid error other than EINTR is passed to done() as status -1, so a lost child
// is reported as a failure and not polled forever.
bool InstantReplay::poll(ReplayNote& note) {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return false;
    done(r == pid_ ? status : -1, note);
    return true;
}

// The hook goes first, even with no render running. The wait then polls in steps of 20 ms: a
// wait_ms of 50 polls at 0, 20 and 40, and a wait_ms of 0 skips straight to the signal.
bool InstantReplay::finish(int wait_ms, ReplayNote& note) {
    {
        std::lock_guard<std::mutex> lock(g_read.mutex);
        if (g_read.on) host_file_set_read_hook(nullptr);
        g_read.on = false;
    }
    if (pid_ <= 0) return false;
    for (int waited = 0; waited < wait_ms; waited += 20) {
        if (poll(note)) return true;
        usleep(20'000);
    }
    kill(-pid_, SIGTERM);  // the render and the parts it forked
    int status = 0;
    // Reaps the render before clean(), so that it is no longer writing in the directory being
    // removed.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    clean();
    note = failed("the game ended first", "the game ended before the clip was made");
    return true;
}

// pid_ is cleared first, so a new save() is possible however this one ended. Exit status 0 alone
// is not success: the video file must be there too.
void InstantReplay::done(int status, ReplayNote& note) {
    pid_ = -1;
    std::error_code ec;
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::is_regular_file(video_, ec)) {
        clean();
        const std::string how = status >= 0 && WIFSIGNALED(status)
                                    ? "signal " + std::to_string(WTERMSIG(status))
                                    : "status " + std::to_string(status >= 0 ? WEXITSTATUS(status) : -1);
        note = failed("the render failed", "the render failed (" + how + ")");
        return;
    }
    // Never over another file: a second clip in the same second gets a number.
    std::string target = target_;
    // Taking off ".webm" turns NAME.webm into NAME-2.webm, then NAME-3.webm, up to 99.
    for (int n = 2; fs::exists(target, ec) && n < 100; ++n)
        target = target_.substr(0, target_.size() - 5) + "-" + std::to_string(n) + ".webm";
    fs::rename(video_, target, ec);
    if (ec) {  // another file system
        ec.clear();
        fs::copy_file(video_, target, fs::copy_options::none, ec);
    }
    // Only after the move, since the video lies in the scratch directory. clean() has an error
    // code of its own, so the outcome in ec survives.
    clean();
    if (ec) {
        note = failed("it could not be moved", "cannot put the clip at " + target + ": " + ec.message());
        return;
    }
    note = {"Clip saved:\n" + fs::path(target).filename().string(), "saved clip " + target, false};
}

// Harmless to call twice: the emptied name marks that nothing is left to remove.
void InstantReplay::clean() {
    if (scratch_.empty()) return;
    std::error_code ec;
    fs::remove_all(scratch_, ec);
    scratch_.clear();
}
