#include "frontend/headless/headless.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/shared/wav.h"
#include "platform/timer.h"

namespace {

// Interrupt, termination and hang-up end a headless run as its end does, through the
// exit list, so the game's clean-up runs; a second one ends it at once.
volatile sig_atomic_t g_stop_signal = 0;
void on_stop(int sig) { g_stop_signal = sig; }

void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace

HeadlessRun::HeadlessRun(const FrontendOptions& options) : options_(options) {
    has_end_tick_ = script_end_tick(options.script, options.has_tick_limit, options.tick_limit, &end_tick_);
    if (options.script_streamed) {
        // Read as it is played: the check before the run gave what the end needs.
        const ScriptSummary& summary = options.script_summary;
        if (!options.has_tick_limit) {
            has_end_tick_ = !summary.has_quit;
            end_tick_ = static_cast<uint32_t>(std::min<uint64_t>(summary.last_done_tick + kScriptIdleTicks, UINT32_MAX));
        }
        std::string error;
        if (!reader_.open(options.script_path, options.script_dir, error))
            std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        else
            has_next_ = reader_.next(next_, error);
    }
}

void HeadlessRun::feed(Console& console, uint32_t tick) {
    while (fed_ < options_.script.size() && options_.script[fed_].tick <= tick) console.schedule(options_.script[fed_++]);
    std::string error;
    while (has_next_ && next_.tick <= tick) {
        console.schedule(std::move(next_));
        has_next_ = reader_.next(next_, error);
        // The file was checked whole before the run; a change since then ends the input here.
        if (!error.empty()) std::fprintf(stderr, "zarvok: %s\n", error.c_str());
    }
}

int headless_run(const FrontendOptions& options) {
    static Console console;  // the game's stack lives until the process ends
    console.power_on(options.machine);
    HeadlessRun run(options);
    std::string error;
    if (!options.wav_path.empty() && !wav_open(script_absolute_path(options.wav_path), error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return 2;  // as a bad command line
    }
    if (options.wav_path.empty()) speaker_set_recording(false);  // nothing would ever drain the speaker's log
    catch_stop_signals();
    ConsolePacer pacer;
    pacer.start(console_host_ns(), 0);
    // A tick at a time: the console plays the input due at each service point,
    // so the run is the same whatever the step.
    run.feed(console, 0);
    uint32_t next = 1;
    for (;;) {
        while (console.advance(console.tick_start_ns(next))) {
            const uint32_t now = console.tick();
            if ((run.has_end_tick() && now >= run.end_tick()) || g_stop_signal) console.request_quit();
            wav_update();
            next = now + 1;
            run.feed(console, now);
            if (options.machine.realtime)
                if (const uint64_t wait = pacer.wait_ns(console_host_ns(), console.now_ns())) {
                    const timespec ts{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
                    nanosleep(&ts, nullptr);
                }
        }
        wav_finish();
        if (!console.chain_pending()) break;
        machine_stop();
        const int error_number = console_exec(console.end().chain);
        std::fprintf(stderr, "zarvok: cannot start '%s': %s\n", console.end().chain[0].c_str(),
                     std::strerror(error_number));
        errno = error_number;
    }
    std::fflush(nullptr);
    return console.end().status;
}
