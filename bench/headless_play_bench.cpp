// Headless play: the real program, run as a child, playing a script written by
// the pilot (playbot.cpp) for 10,000 to 1,000,000 ticks. Reports ticks a
// second of machine time; the cost per tick should not depend on the length.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The pilot's script for a run of this many ticks, written once per process.
const std::string& script_for(int64_t ticks) {
    static std::map<int64_t, std::string> scripts;
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/zarvok-bench-XXXXXX";
        dir = mkdtemp(name) ? name : "/tmp";
    }
    auto [it, added] = scripts.try_emplace(ticks, dir + "/play" + std::to_string(ticks) + ".txt");
    if (added) run({ZARVOK_PLAYBOT, std::to_string(ticks), it->second});
    return it->second;
}

void HeadlessPlay(benchmark::State& state) {
    const int64_t ticks = state.range(0);
    const std::string& script = script_for(ticks);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int status = run({ZARVOK_PROGRAM, "--headless", "--script", script, "--ticks", std::to_string(ticks)});
        auto end = std::chrono::steady_clock::now();
        if (status != 0) state.SkipWithError("zarvok failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(HeadlessPlay)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

// A render of the pilot's play to a 960 x 720 WebM (--video), in parts on the
// cores as the program chooses. Reports how many times faster than real time.
void VideoRender(benchmark::State& state) {
    const int64_t ticks = state.range(0);
    const std::string& script = script_for(ticks);
    const std::string out = script + ".webm";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int status = run({ZARVOK_PROGRAM, "--headless", "--script", script, "--ticks", std::to_string(ticks),
                          "--video", out});
        auto end = std::chrono::steady_clock::now();
        if (status != 0) state.SkipWithError("zarvok failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    std::remove(out.c_str());
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(ticks) * 65536 / 1193182,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(VideoRender)
    ->Arg(3'277)     // 3 minutes
    ->Arg(10'923)    // 10 minutes
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

}  // namespace
