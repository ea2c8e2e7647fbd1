#include "frontend/headless/headless.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frontend/headless/video_clip.h"
#include "frontend/headless/video_split.h"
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

HeadlessRun::~HeadlessRun() = default;

bool HeadlessRun::open_video(const ClipOptions& clip, std::string& error) {
    ClipOptions anchored = clip;
    anchored.path = script_absolute_path(clip.path);
    clip_ = std::make_unique<VideoClip>();
    return clip_->open(anchored, has_end_tick_ ? machine_tick_time_ns(machine_config().start_time_s, end_tick_) : 0, error);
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
    if (!options.clip.path.empty() && options.clip.part_codecs_of.empty())
        if (const int status = video_split_render(options, headless_run); status >= 0) return status;
    static Console console;  // the game's stack lives until the process ends
    console.power_on(options.machine);
    HeadlessRun run(options);
    std::string error;
    if (!options.wav_path.empty() && !wav_open(script_absolute_path(options.wav_path), error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return 2;  // as a bad command line
    }
    if (!options.clip.path.empty() && !run.open_video(options.clip, error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return 2;
    }
    VideoClip* clip = run.clip();
    if (clip) console.watch_tick_ends(true);
    // Nothing would ever drain the speaker's log.
    if (options.wav_path.empty() && !clip) speaker_set_recording(false);
    catch_stop_signals();
    ConsolePacer pacer;
    pacer.start(console_host_ns(), 0);
    // A tick at a time (a video clip takes its picture and sound at every
    // service point): the console plays the input due at each service point,
    // so the run is the same whatever the step.
    run.feed(console, 0);
    uint32_t next = 1;
    for (;;) {
        while (console.advance(clip ? console.now_ns() + 1 : console.tick_start_ns(next))) {
            const uint32_t now = console.tick();
            run.feed(console, now);
            // The game's way out (after a quit in the script) is not part of the clip.
            if (clip && machine_quit_requested()) clip->stop();
            const bool clip_done = clip && clip->service(console);
            if ((run.has_end_tick() && now >= run.end_tick()) || g_stop_signal || clip_done) {
                if (clip) clip->stop();  // the game's way out is not part of the clip
                console.request_quit();
            }
            wav_update();
            next = now + 1;
            if (options.machine.realtime)
                if (const uint64_t wait = pacer.wait_ns(console_host_ns(), console.now_ns())) {
                    const timespec ts{static_cast<time_t>(wait / 1'000'000'000), static_cast<long>(wait % 1'000'000'000)};
                    nanosleep(&ts, nullptr);
                }
        }
        if (clip) clip->stop();
        wav_finish();
        if (!console.chain_pending()) break;
        console_exec(console.end().chain);  // back only when it could not start
    }
    if (clip && !clip->finish(error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        std::fflush(nullptr);
        return 1;
    }
    std::fflush(nullptr);
    return console.end().status;
}
