#include "frontend/headless/headless.h"

#include <algorithm>
#include <cstdio>

#include "frontend/headless/wav.h"
#include "platform/timer.h"

HeadlessFrontend::HeadlessFrontend(const FrontendOptions& options) {
    for (const ScriptCommand& cmd : options.script) player_.add(cmd);
    // Counted in 64 bits: ticks and hold times near 2^31 add up past 32 bits.
    bool has_quit = false;
    uint64_t last = 0;
    for (const ScriptCommand& cmd : options.script) {
        has_quit |= cmd.op == ScriptOp::Quit;
        const uint64_t done = cmd.tick + (cmd.op == ScriptOp::Hold ? static_cast<uint64_t>(cmd.a) : 0);
        if (done > last) last = done;
    }
    if (options.script_streamed) {
        has_quit |= options.script_summary.has_quit;
        last = std::max(last, options.script_summary.last_done_tick);
        std::string error;
        if (!reader_.open(options.script_path, options.script_dir, error)) {
            std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        } else {
            has_next_ = reader_.next(next_, error);
        }
    }
    if (options.has_tick_limit) {
        has_end_tick_ = true;
        end_tick_ = options.tick_limit;
    } else if (!has_quit) {
        has_end_tick_ = true;
        end_tick_ = static_cast<uint32_t>(std::min<uint64_t>(last + kHeadlessIdleTicks, UINT32_MAX));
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
    if (has_end_tick_ && now >= end_tick_) session_quit();
    wav_update();
}

bool HeadlessFrontend::open_wav(const std::string& path, std::string& error) {
    return wav_open(script_absolute_path(path), error);
}

void HeadlessFrontend::finish() { wav_finish(); }

int headless_run(const FrontendOptions& options) {
    session_power_on(options.machine);
    auto* frontend = new HeadlessFrontend(options);  // lives until the process ends
    std::string error;
    if (!options.wav_path.empty() && !frontend->open_wav(options.wav_path, error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return 2;  // as a bad command line
    }
    if (options.wav_path.empty()) speaker_set_recording(false);  // nothing would ever drain the speaker's log
    session_run(*frontend);
}
