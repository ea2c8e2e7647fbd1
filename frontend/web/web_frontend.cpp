#include "frontend/web/web_frontend.h"

#include <algorithm>

#include "frontend/shared/input_script.h"
#include "frontend/shared/wav.h"
#include "frontend/web/web_audio.h"
#include "frontend/web/web_bridge.h"
#include "platform/cpu.h"

namespace {

// Machine time may lead the page's clock by this much: a slice of the game
// runs in one advance, then the host sleeps it off in the browser.
constexpr uint64_t kLeadNs = 4'000'000;
constexpr uint64_t kMaxLagNs = 100'000'000;  // beyond this lag the machine stops catching up
constexpr double kYieldEveryMs = 30;         // the page gets control back at least this often
constexpr double kPictureEveryMs = 8;        // the screen is looked at this often
constexpr double kScriptYieldMs = 100;

uint64_t page_now_ns() { return static_cast<uint64_t>(page_now_ms() * 1e6); }

}  // namespace

WebPlayHost::WebPlayHost(Console& console) : console_(console), pacer_(kLeadNs, kMaxLagNs) {}

// The whole PC stands still: no machine time passes. As a window without
// focus, no key stays held; the clock takes up where it stopped.
void WebPlayHost::hold() {
    console_apply({InputEvent::Kind::ReleaseAll, 0, false, 0, 0});
    while (held()) page_yield(-1);  // the page's word that ends the hold wakes it
    pacer_.start(page_now_ns(), console_.now_ns());
}

void WebPlayHost::take_input() {
    if (input_.empty()) return;
    batch_.swap(input_);
    for (const InputEvent& e : batch_) console_apply(e);
    batch_.clear();
}

void WebPlayHost::show(bool force) {
    const double now_ms = page_now_ms();
    if (!force && now_ms - last_picture_ms_ < kPictureEveryMs) return;
    last_picture_ms_ = now_ms;
    const bool changed = console_.take_frame(*frame_);
    picture_.update(*frame_, changed, now_ms);
}

int WebPlayHost::run() {
    pacer_.start(page_now_ns(), console_.now_ns());
    double last_yield_ms = page_now_ms();
    for (;;) {
        if (held()) {
            hold();
            last_yield_ms = page_now_ms();
        }
        const bool had_input = !input_.empty();
        take_input();
        if (audio_rate_hz_ && !audio_started_) {
            audio_started_ = true;
            web_audio_begin(audio_rate_hz_, console_.now_ns());
        }
        const uint64_t now_ns = page_now_ns();
        // While the game only polls the clock, nothing happens before the tick
        // edge but the sound going on: the sleep lasts until one of them is due
        // (new input wakes it early, and the machine runs up to the clock then).
        uint64_t next_ns = console_.now_ns();
        if (const uint64_t edge_ns = had_input ? 0 : bios_tick_polls_idle_until_ns())
            next_ns = std::max(next_ns, std::min(edge_ns, web_audio_due_ns()));
        if (const uint64_t wait_ns = pacer_.wait_ns(now_ns, next_ns)) {
            web_audio_send();
            page_yield(static_cast<int>(wait_ns / 1'000'000));
            last_yield_ms = page_now_ms();
            continue;
        }
        if (now_ns / 1e6 - last_yield_ms >= kYieldEveryMs) {  // behind the clock: the page still has its turn
            web_audio_send();
            page_yield(0);
            last_yield_ms = page_now_ms();
            continue;
        }
        // Up to the lead past the page's clock, in one slice.
        const int64_t lag_ns = pacer_.lag_ns(now_ns, console_.now_ns());
        if (!console_.advance(console_.now_ns() + (lag_ns > 0 ? lag_ns : 0) + kLeadNs)) break;
        web_audio_update(console_.now_ns());
        show(false);
    }
    show(true);  // the page keeps showing the screen the game ended on
    return console_.end().status;
}

WebScriptHost::WebScriptHost(Console& console, const std::vector<ScriptCommand>& script, bool has_tick_limit,
                             uint32_t tick_limit)
    : console_(console) {
    for (const ScriptCommand& cmd : script) console_.schedule(cmd);
    has_end_tick_ = script_end_tick(script, has_tick_limit, tick_limit, &end_tick_);
}

void WebScriptHost::show() {
    const double now_ms = page_now_ms();
    const bool changed = console_.take_frame(*frame_);
    picture_.update(*frame_, changed, now_ms);
}

// A tick at a time, as the headless host runs: the console plays the input
// due at each service point, so the run is the same whatever the step.
int WebScriptHost::run() {
    double last_yield_ms = page_now_ms();
    uint32_t next = 1;
    while (console_.advance(console_.tick_start_ns(next))) {
        const uint32_t now = console_.tick();
        if (has_end_tick_ && now >= end_tick_) console_.request_quit();
        wav_update();
        next = now + 1;
        if (page_now_ms() - last_yield_ms >= kScriptYieldMs) {
            page_progress(now, has_end_tick_ ? end_tick_ : 0);
            show();
            page_yield(0);
            last_yield_ms = page_now_ms();
        }
    }
    wav_finish();
    show();  // the page shows the screen the script ended on
    return console_.end().status;
}
