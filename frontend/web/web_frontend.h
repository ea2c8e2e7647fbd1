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
#include "frontend/shared/pad_layout.h"
#include "frontend/shared/pad_letters.h"
#include "frontend/shared/script.h"
#include "frontend/web/web_picture.h"

class WebPlayHost {
public:
    explicit WebPlayHost(Console& console);
    // Runs the game until the program ends; its exit status.
    int run();

    void post(const InputEvent& e);
    // A key of the page's keyboard by its place (a USB usage), with the
    // character its label makes (KeyboardEvent.key, 0 when none): while the
    // game reads keys through the BIOS that character is typed instead.
    void key(int usage, bool down, bool ctrl, int ch);
    // A character typed on the device's own keyboard (a touch screen's).
    void type(int ch);
    // What the page's gamepad (kPadGamepad, the player's layout) or touch
    // controls (kPadTouch, the standard layout) hold now: a bit a button of
    // the Gamepad API's standard mapping, and the left stick (-32768 .. 32767).
    static constexpr int kPadGamepad = 0, kPadTouch = 1;
    void pad(int source, uint32_t standard_buttons, int stick_x, int stick_y);
    // The pad went away: what it held is let go (its Back taps no F1).
    void pad_gone(int source);
    void set_pad_layout(const PadLayout& layout);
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
    void post_keys(const std::vector<InputEvent>& keys);

    Console& console_;
    ConsolePacer pacer_;
    std::vector<InputEvent> input_, batch_;
    WebPicture picture_;
    std::unique_ptr<ConsoleFrame> frame_ = std::make_unique<ConsoleFrame>();
    bool hidden_ = false, paused_ = false;
    uint32_t audio_rate_hz_ = 0;
    bool audio_started_ = false;
    double last_picture_ms_ = -1e9;

    uint16_t sent_[256] = {};       // the set-1 key a held page key sent
    bool held_back_[256] = {};      // a held page key went as its character
    struct PadState {
        PadMapper mapper;
        PadLetters letters;         // North picks letters in the menus (the gamepad's)
        bool picking = false;
        uint32_t held = 0;          // the layout's buttons held at the last poll
    };
    PadState pads_[2];
    std::vector<InputEvent> pad_keys_;
    int bios_said_ = -1;            // what the page was last told of the BIOS reading keys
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
