#include "frontend/web/web_frontend.h"

#include "frontend/shared/wav.h"
#include "frontend/web/web_audio.h"
#include "frontend/web/web_bridge.h"
#include "platform/keyboard.h"

namespace {

constexpr double kMaxLeadMs = 4;       // machine time may lead the page's clock by this much
constexpr double kMaxLagMs = 100;      // beyond this lag the machine stops catching up
constexpr double kYieldEveryMs = 30;   // the page gets control back at least this often
constexpr double kPictureEveryMs = 8;  // screen memory is compared this often
constexpr double kHiddenPollMs = 100;
constexpr double kScriptYieldMs = 100;

}  // namespace

void WebFrontend::pace(double now_ms) {
    if (!clock_started_) {
        clock_started_ = true;
        origin_ms_ = now_ms - machine_now_ns() / 1e6;
        last_yield_ms_ = now_ms;
    }
    if (hidden_) {
        // A hidden page stands still, as a window without focus does: no key
        // stays held, and the clock takes up where it stopped.
        keyboard_release_all();
        const double hidden_at = now_ms;
        while (hidden_) page_yield(static_cast<int>(kHiddenPollMs));
        now_ms = page_now_ms();
        origin_ms_ += now_ms - hidden_at;
        last_yield_ms_ = now_ms;
    }
    const double machine_ms = machine_now_ns() / 1e6;
    const double wall_ms = now_ms - origin_ms_;
    if (machine_ms > wall_ms + kMaxLeadMs) {
        page_yield(static_cast<int>(machine_ms - wall_ms));
        last_yield_ms_ = page_now_ms();
    } else if (now_ms - last_yield_ms_ > kYieldEveryMs) {
        page_yield(0);
        last_yield_ms_ = page_now_ms();
    }
    if (wall_ms > machine_ms + kMaxLagMs) origin_ms_ += wall_ms - machine_ms - kMaxLagMs;  // do not race to catch up
}

void WebFrontend::service() {
    const double now_ms = page_now_ms();
    pace(now_ms);
    if (!input_.empty()) {
        batch_.swap(input_);
        input_.clear();
        for (const InputEvent& e : batch_) console_apply(e);
        batch_.clear();
    }
    if (audio_rate_hz_ && !audio_started_) {
        audio_started_ = true;
        web_audio_begin(audio_rate_hz_, machine_now_ns());
    }
    web_audio_update(machine_now_ns());
    const double t = page_now_ms();
    if (t - last_picture_ms_ >= kPictureEveryMs) {
        last_picture_ms_ = t;
        picture_.update(t);
    }
}

WebScriptFrontend::WebScriptFrontend(const std::vector<ScriptCommand>& script, bool has_tick_limit,
                                     uint32_t tick_limit) {
    for (const ScriptCommand& cmd : script) player_.add(cmd);
    has_end_tick_ = script_end_tick(script, has_tick_limit, tick_limit, &end_tick_);
}

void WebScriptFrontend::service() {
    const uint32_t now = machine_ticks_since_start();
    player_.service(now);
    if (has_end_tick_ && now >= end_tick_) session_quit();
    wav_update();
    const double t = page_now_ms();
    if (t - last_yield_ms_ >= kScriptYieldMs) {
        page_progress(now, has_end_tick_ ? end_tick_ : 0);
        picture_.update(t);
        page_yield(0);
        last_yield_ms_ = page_now_ms();
    }
}

void WebScriptFrontend::finish() {
    wav_finish();
    picture_.update(page_now_ms());
}
