// The browser front end's machine side: hosts of the console on the page's
// program thread (a worker), as the desktop and headless hosts are.
//
//   page events ──> web_* exports ──> queue ──> console_apply between advances
//   console.advance(until) ── the game runs on its own stack (a fiber) ──> back
//   console.take_frame ──> WebPicture (the rows that changed) ──> page canvas
//   speaker events ──> web_audio ──> page AudioWorklet
//   ConsolePacer on the page's clock: while machine time is ahead, the host
//   yields to the browser (page_yield); a hidden page or a pause holds the PC
//
// Scripted runs (the page's deterministic mode) step the console a tick at a
// time by the headless rules, as fast as the browser goes, yielding only to
// keep the page alive (and show where the run is); machine time never looks
// at the page's clock there.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/shared/console.h"
#include "frontend/shared/script.h"
#include "frontend/web/web_picture.h"

class WebPlayHost {
public:
    explicit WebPlayHost(Console& console);
    // Runs the game until the program ends; its exit status.
    int run();

    void post(const InputEvent& e) { input_.push_back(e); }
    // The page hidden, or the game paused: either holds the PC.
    void set_hidden(bool hidden) { hidden_ = hidden; }
    void set_paused(bool paused) { paused_ = paused; }
    void start_audio(uint32_t rate_hz) { audio_rate_hz_ = rate_hz; }
    WebPicture& picture() { return picture_; }

private:
    bool held() const { return hidden_ || paused_; }
    void hold();
    void take_input();
    void show(bool force);

    Console& console_;
    ConsolePacer pacer_;
    std::vector<InputEvent> input_, batch_;
    WebPicture picture_;
    std::unique_ptr<ConsoleFrame> frame_ = std::make_unique<ConsoleFrame>();
    bool hidden_ = false, paused_ = false;
    uint32_t audio_rate_hz_ = 0;
    bool audio_started_ = false;
    double last_picture_ms_ = -1e9;
};

class WebScriptHost {
public:
    WebScriptHost(Console& console, const std::vector<ScriptCommand>& script, bool has_tick_limit,
                  uint32_t tick_limit);
    // Plays the script until the program ends; its exit status.
    int run();
    WebPicture& picture() { return picture_; }

private:
    void show();

    Console& console_;
    WebPicture picture_;            // shown whenever the page gets control
    std::unique_ptr<ConsoleFrame> frame_ = std::make_unique<ConsoleFrame>();
    bool has_end_tick_ = false;
    uint32_t end_tick_ = 0;
};
