#include "frontend/headless/headless.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

HeadlessFrontend::HeadlessFrontend(const FrontendOptions& options) {
    for (const ScriptCommand& cmd : options.script) player_.add(cmd);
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

void HeadlessFrontend::feed(uint32_t now) {
    std::string error;
    while (has_next_ && next_.tick <= now) {
        player_.add(std::move(next_));
        has_next_ = reader_.next(next_, error);
        // The file was checked whole before the run; a change since then ends the input here.
        if (!error.empty()) std::fprintf(stderr, "zarvok: %s\n", error.c_str());
    }
}

HeadlessFrontend::~HeadlessFrontend() = default;

void HeadlessFrontend::service() {
    const uint32_t now = machine_ticks_since_start();
    feed(now);
    player_.service(now);
    const bool clip_done = clip_ && clip_->service();
    if ((has_end_tick_ && now >= end_tick_) || g_stop_signal || clip_done || (clip_ && player_.quit_sent())) {
        if (clip_) clip_->stop();  // the game's way out is not part of the clip
        session_quit();
    }
    wav_update();
}

bool HeadlessFrontend::open_wav(const std::string& path, std::string& error) {
    return wav_open(script_absolute_path(path), error);
}

bool HeadlessFrontend::open_video(const ClipOptions& clip, std::string& error) {
    ClipOptions anchored = clip;
    anchored.path = script_absolute_path(clip.path);
    clip_ = std::make_unique<VideoClip>();
    return clip_->open(anchored, has_end_tick_ ? machine_tick_time_ns(machine_config().start_time_s, end_tick_) : 0, error);
}

void HeadlessFrontend::finish() {
    wav_finish();
    std::string error;
    if (clip_ && !clip_->finish(error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

int headless_run(const FrontendOptions& options) {
    if (!options.clip.path.empty() && options.clip.part_codecs_of.empty())
        if (const int status = video_split_render(options, headless_run); status >= 0) return status;
    session_power_on(options.machine);
    auto frontend = std::make_unique<HeadlessFrontend>(options);
    std::string error;
    if (!options.wav_path.empty() && !frontend->open_wav(options.wav_path, error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return 2;  // as a bad command line
    }
    if (!options.clip.path.empty() && !frontend->open_video(options.clip, error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return 2;
    }
    if (options.wav_path.empty() && options.clip.path.empty()) speaker_set_recording(false);  // nothing would ever drain the speaker's log
    catch_stop_signals();
    session_run(*frontend.release());  // it lives until the process ends
}
