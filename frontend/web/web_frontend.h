// The browser front end's machine side. The game runs on the page's one
// thread; every service point (a millisecond of machine time) takes the
// page's input, shows the picture and hands the sound on. When machine time
// runs ahead of the page's clock, the service yields to the browser (Asyncify
// unwinds the game's stack and rewinds it when the time has come), so the
// game keeps its own control flow and its busy waits cost no CPU.
//
//   page events ──> web_* exports ──> queue ──> console_apply: keyboard · mouse · game port
//   screen memory ──> WebPicture ──> page canvas
//   speaker events ──> web_audio ──> page AudioWorklet
//   hidden tab ──> the machine stands still until the page is shown again
//   a file committed (host_write_set_commit_hook) ──> the page stores the files
//
// Scripted runs (the page's deterministic mode) play an input script by the
// headless rules, as fast as the browser goes, yielding only to keep the page
// alive (and show where the run is); machine time never looks at the page's
// clock there.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/shared/console.h"
#include "frontend/shared/input_script.h"
#include "frontend/shared/script.h"
#include "frontend/web/web_bridge.h"
#include "frontend/web/web_picture.h"
#include "frontend/web/web_session.h"

class WebFrontend final : public SessionFrontend {
public:
    void service() override;
    // The page keeps showing the screen the game ended on.
    void finish() override { picture_.update(page_now_ms()); }

    void post(const InputEvent& e) { input_.push_back(e); }
    void set_hidden(bool hidden) { hidden_ = hidden; }
    void start_audio(uint32_t rate_hz) { audio_rate_hz_ = rate_hz; }
    WebPicture& picture() { return picture_; }

private:
    void pace(double now_ms);

    std::vector<InputEvent> input_, batch_;
    WebPicture picture_;
    bool hidden_ = false;
    uint32_t audio_rate_hz_ = 0;
    bool audio_started_ = false;
    bool clock_started_ = false;
    double origin_ms_ = 0;          // page time at machine time 0
    double last_yield_ms_ = 0;
    double last_picture_ms_ = 0;
};

class WebScriptFrontend final : public SessionFrontend {
public:
    WebScriptFrontend(const std::vector<ScriptCommand>& script, bool has_tick_limit, uint32_t tick_limit);
    void service() override;
    // The page shows the screen the script ended on.
    void finish() override;
    WebPicture& picture() { return picture_; }

private:
    WebPicture picture_;            // shown whenever the page gets control
    ScriptPlayer player_;
    bool has_end_tick_ = false;
    uint32_t end_tick_ = 0;
    double last_yield_ms_ = 0;
};
