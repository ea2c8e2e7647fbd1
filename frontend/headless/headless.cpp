#include "frontend/headless/headless.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/headless/wav.h"
#include "platform/timer.h"

HeadlessFrontend::HeadlessFrontend(const FrontendOptions& options) {
    for (const ScriptCommand& cmd : options.script) player_.add(cmd);
    bool has_quit = false;
    uint32_t last = 0;
    for (const ScriptCommand& cmd : options.script) {
        has_quit |= cmd.op == ScriptOp::Quit;
        const uint32_t done = cmd.op == ScriptOp::Hold ? cmd.tick + static_cast<uint32_t>(cmd.a) : cmd.tick;
        if (done > last) last = done;
    }
    if (options.has_tick_limit) {
        has_end_tick_ = true;
        end_tick_ = options.tick_limit;
    } else if (!has_quit) {
        has_end_tick_ = true;
        end_tick_ = last + kHeadlessIdleTicks;
    }
}

HeadlessFrontend::~HeadlessFrontend() = default;

void HeadlessFrontend::service() {
    const uint32_t now = machine_ticks_since_start();
    player_.service(now);
    quit_sent_ |= player_.quit_sent();
    if (has_end_tick_ && now >= end_tick_ && !quit_sent_) {
        quit_sent_ = true;
        machine_request_quit();
    }
    wav_update();
}

HeadlessFrontend* headless_create(const FrontendOptions& options, std::string& error) {
    if (!options.wav_path.empty()) {
        if (!wav_open(script_absolute_path(options.wav_path), error)) return nullptr;
        std::atexit(wav_finish);
    } else {
        speaker_set_recording(false);  // nothing would ever drain the speaker's log
    }
    return new HeadlessFrontend(options);  // lives until the process ends
}
