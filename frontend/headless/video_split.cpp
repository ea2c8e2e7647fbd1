/*
 * Decides whether a clip is worth splitting, cuts its time span at tick starts, and forks one
 * process per picture part plus one for the sound. Everything the processes share, the scratch
 * directories and the progress mapping, is made before the first fork. Each child then turns its
 * copy of the options into a shorter clip and never returns to the caller. The parent reaps the
 * children while drawing their progress, compares their exit statuses, and joins the files only if
 * all ended with 0 and no signal came.
 */
#include "frontend/headless/video_split.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontend/shared/input_script.h"
#include "frontend/shared/video_encode.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMinPartNs = 5'000'000'000;  // shorter parts spend more on starting up than they save
constexpr unsigned kMaxParts = 8;
const char* const kGameFiles[] = {"zvkhis.dat", "readme.zvk"};

// The handler only sets this flag. The parent goes on reaping until its children are gone, and
// then skips the join.
volatile sig_atomic_t g_split_stop = 0;
void on_split_stop(int) { g_split_stop = 1; }

// When the run ends, if that can be known before it runs.
bool run_end_ns(const FrontendOptions& o, uint64_t* end_ns) {
    // A tick limit takes precedence over the script. When the script gives no end, the result is
    // false even if --to is set, and the clip is rendered in one run.
    uint64_t tick = 0;
    if (o.has_tick_limit) {
        tick = o.tick_limit;
    } else if (o.script_streamed) {
        tick = o.script_summary.last_done_tick + (o.script_summary.has_quit ? 0 : kScriptIdleTicks);
    } else {
        uint32_t t = 0;
        if (!script_end_tick(o.script, false, 0, &t)) return false;
        tick = t;
    }
    *end_ns = machine_tick_time_ns(o.machine.start_time_s, tick);
    if (o.clip.has_to) *end_ns = std::min(*end_ns, o.clip.to_ns);
    return true;
}

std::string clock_text(double s) {
    const long t = static_cast<long>(s + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
    return buf;
}

// The pid is 0 in the child itself; a status still at -1 means that no exit was collected.
struct Part {
    pid_t pid = -1;
    fs::path dir, file;
    uint64_t begin_ns = 0, end_ns = 0;
    int status = -1;
};

}  // namespace

int video_split_render(const FrontendOptions& options, int (*run)(const FrontendOptions&)) {
    const ClipOptions& clip = options.clip;
    uint64_t end_ns = 0;
    if (options.machine.realtime || !run_end_ns(options, &end_ns)) return -1;  // paced parts would gain nothing
    const uint64_t begin_ns = clip.has_from ? clip.from_ns : 0;
    if (end_ns <= begin_ns) return -1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t by_length = (end_ns - begin_ns) / kMinPartNs;
    // The tightest limit wins: 60 s on 8 cores gives min(12, 7, 8) = 7 parts, which with the sound
    // makes 8 processes. Under 10 s, or with fewer than three cores, n stays below 2 and nothing
    // is split.
    const unsigned n = static_cast<unsigned>(std::min<uint64_t>({by_length, cores > 1 ? cores - 1 : 1, kMaxParts}));
    if (n < 2) return -1;

    const fs::path target = fs::absolute(script_absolute_path(clip.path));
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".parts-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "zarvok: cannot make a scratch directory beside %s\n", target.c_str());
        return 1;
    }
    const fs::path scratch = pattern;
    // A shared mapping stays common to parent and children across fork, where ordinary memory
    // would be copied. Run k owns two zero-filled slots: the machine time it has reached at 2k and
    // its frame count at 2k + 1.
    auto* report = static_cast<uint64_t*>(
        mmap(nullptr, sizeof(uint64_t) * 2 * (n + 1), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (report == MAP_FAILED) {
        fs::remove_all(scratch);
        return -1;
    }

    // Part k from the tick nearest its share of the clip; the sound is part n.
    std::vector<Part> parts(n + 1);
    const uint64_t tick_ns = machine_tick_time_ns(0, 1000) / 1000;  // near enough to pick a tick
    for (unsigned k = 0; k <= n; ++k) {
        Part& p = parts[k];
        p.dir = scratch / ("run" + std::to_string(k));
        p.file = scratch / ("part" + std::to_string(k) + ".mkv");
        const uint64_t at = begin_ns + (end_ns - begin_ns) * k / n;
        // Adding half a tick before dividing rounds to the nearest tick: a share falling at 10.6
        // ticks starts at tick 11.
        p.begin_ns = k == 0 || k == n ? begin_ns
                                      : machine_tick_time_ns(options.machine.start_time_s, (at + tick_ns / 2) / tick_ns);
        std::error_code ec;
        fs::create_directories(p.dir, ec);
        for (const char* name : kGameFiles)
            if (fs::is_regular_file(name, ec)) fs::copy_file(name, p.dir / name, ec);
    }
    // Each part ends exactly where the next begins, so no stretch is missing or rendered twice.
    for (unsigned k = 0; k < n; ++k) parts[k].end_ns = k + 1 < n ? parts[k + 1].begin_ns : end_ns;
    parts[n].end_ns = end_ns;

    // Text still buffered at the fork would be copied into every child and could be printed again.
    std::fflush(nullptr);
    struct sigaction sa {}, old_int {}, old_term {};
    sa.sa_handler = on_split_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int);
    sigaction(SIGTERM, &sa, &old_term);
    for (unsigned k = 0; k <= n; ++k) {
        Part& p = parts[k];
        p.pid = fork();
        if (p.pid != 0) continue;
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGTERM, &old_term, nullptr);
        FrontendOptions o = options;
        ClipOptions& c = o.clip;
        c.path = p.file.string();
        c.part_codecs_of = target.string();
        c.part_video = k < n;
        c.part_audio = k == n;
        c.has_origin = true;
        // One origin for all runs puts their timestamps and frame grid on the same scale. At 60
        // fps with origin 0, a cut at 15.01 s leaves frame 900 to the earlier part and starts the
        // later one at frame 901.
        c.origin_ns = begin_ns;
        c.report = report + 2 * k;
        // The outer ends keep the clip's own settings, so without --to the last part runs until
        // the run itself ends. The sound's run keeps both limits as copied.
        if (k < n) {
            c.has_from = k > 0 || clip.has_from;
            c.from_ns = p.begin_ns;
            c.has_to = k + 1 < n || clip.has_to;
            c.to_ns = p.end_ns;
        }
        // Only the sound's run talks to the world: one console, no second printout.
        o.machine.com[0] = o.machine.com[1] = o.machine.com[2] = o.machine.com[3] = "";
        o.machine.printer_command.clear();
        // Must precede the change of directory, after which a relative path would be looked up in
        // the part's own directory.
        if (!o.script_path.empty()) o.script_path = fs::absolute(o.script_path).string();
        o.script_dir = p.dir.string();
        std::error_code ec;
        fs::current_path(p.dir, ec);
        if (k < n) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDOUT_FILENO);
        }
        // Leaving here keeps the child from continuing the loop and forking parts of its own; it
        // also skips the exit handlers inherited from the parent.
        std::_Exit(ec ? 1 : run(o));
    }

    const bool tty = isatty(STDERR_FILENO) == 1;
    const auto wall_start = std::chrono::steady_clock::now();
    for (unsigned left = n + 1; left > 0;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            for (Part& p : parts)
                if (p.pid == pid) p.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            --left;
            continue;
        }
        // No child remains to wait for, as happens when a fork failed and left still counts it.
        if (pid < 0) break;
        if (tty) {
            double done = 0;
            uint64_t frames = 0;
            for (unsigned k = 0; k < n; ++k) {
                const uint64_t at = __atomic_load_n(&report[2 * k], __ATOMIC_RELAXED);
                const Part& p = parts[k];
                const uint64_t span = p.end_ns - p.begin_ns;
                // Weights each part by its length: with parts of 10 s and 30 s, the first done and
                // the second half done, the sum is 25 of 40 s, shown as 62%. A part still running
                // up to its start adds nothing.
                if (at > p.begin_ns && span) done += std::min(1.0, static_cast<double>(at - p.begin_ns) / span) * span;
                frames += __atomic_load_n(&report[2 * k + 1], __ATOMIC_RELAXED);
            }
            done /= static_cast<double>(end_ns - begin_ns);
            const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
            constexpr int kBar = 30;
            const int filled = static_cast<int>(std::clamp(done, 0.0, 1.0) * kBar);
            std::fprintf(stderr, "\rzarvok: video [%s%s] %3d%%  %llu frames  %s left (%u parts)\033[K",
                         std::string(static_cast<size_t>(filled), '#').c_str(),
                         std::string(static_cast<size_t>(kBar - filled), '.').c_str(), static_cast<int>(done * 100),
                         static_cast<unsigned long long>(frames),
                         done > 0.001 ? clock_text(spent * (1 - done) / done).c_str() : "?", n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (tty) {
        uint64_t frames = 0;
        for (unsigned k = 0; k < n; ++k) frames += __atomic_load_n(&report[2 * k + 1], __ATOMIC_RELAXED);
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        std::fprintf(stderr, "\rzarvok: video [%s] 100%%  %llu frames in %s (%u parts)\033[K\n",
                     std::string(30, '#').c_str(), static_cast<unsigned long long>(frames), clock_text(spent).c_str(), n);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    munmap(report, sizeof(uint64_t) * 2 * (n + 1));

    int status = parts[n].status;
    // The sound's status is the reference. If every run ended with the same nonzero status, that
    // status is returned and nothing is joined; any difference gives 1.
    for (const Part& p : parts)
        if (p.status != status) {
            std::fprintf(stderr, "zarvok: a part of the video ended with status %d, another with %d\n", p.status, status);
            status = 1;
            break;
        }
    std::string error;
    // Tested before the statuses, so an interrupted render is not joined even if every part
    // finished.
    if (g_split_stop) {
        std::fprintf(stderr, "zarvok: interrupted; %s is not written\n", target.c_str());
        status = 130;
    } else if (status == 0) {
        std::vector<std::string> files;
        for (unsigned k = 0; k < n; ++k) files.push_back(parts[k].file.string());
        if (!video_join(files, parts[n].file.string(), target.string(), clip.fps, error)) {
            std::fprintf(stderr, "zarvok: %s\n", error.c_str());
            status = 1;
        }
    }
    std::error_code ec;
    // Has to follow the join, which reads the part files from here. With ec, a failed removal
    // neither throws nor changes the status.
    fs::remove_all(scratch, ec);
    return status;
}
