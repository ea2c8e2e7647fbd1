#include "frontend/web/web_frontend.h"

#include <algorithm>
#include <iterator>

#include "frontend/shared/input_script.h"
#include "frontend/shared/keymap_table.h"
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

// A Key event with this key carries a typed character (in a): no key of the table is 0.
constexpr uint16_t kTypedKey = 0;

// The Gamepad API's standard mapping, button by button, as the pad layout's buttons.
constexpr PadButton kStandardButtons[] = {
    PadButton::South, PadButton::East, PadButton::West,  PadButton::North, PadButton::L,    PadButton::R,
    PadButton::L2,    PadButton::R2,   PadButton::Back,  PadButton::Start, PadButton::L3,   PadButton::R3,
    PadButton::Up,    PadButton::Down, PadButton::Left,  PadButton::Right};
constexpr int kStandardCount = sizeof kStandardButtons / sizeof kStandardButtons[0];

}  // namespace

WebPlayHost::WebPlayHost(Console& console) : console_(console), pacer_(kLeadNs, kMaxLagNs) {
    PadLayout standard;
    pad_layout_named("standard", standard);
    for (PadState& p : pads_) p.mapper = PadMapper(standard);
}

void WebPlayHost::post(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::ReleaseAll) {
        std::fill(std::begin(sent_), std::end(sent_), 0);
        std::fill(std::begin(held_back_), std::end(held_back_), false);
    }
    input_.push_back(e);
}

// In the menus a key that makes a character goes as that character, so what
// is typed follows the key's label; in play every key counts by its place.
void WebPlayHost::key(int usage, bool down, bool ctrl, int ch) {
    if (usage <= 0 || usage >= kKeymapUsages) return;
    InputEvent e{InputEvent::Kind::Key, 0, down, 0, 0};
    if (down) {
        if (sent_[usage] || held_back_[usage]) return;
        held_back_[usage] = pc_keyboard_vector_is_bios() && !ctrl && ch >= 0x20 && ch != 0x7F;
        if (held_back_[usage]) {
            type(ch);
            return;
        }
        e.key = keymap_set1_key(usage, ctrl);
        if (!e.key) return;
        sent_[usage] = e.key;
    } else {
        if (held_back_[usage]) {
            held_back_[usage] = false;
            return;
        }
        if (!sent_[usage]) return;
        e.key = sent_[usage];
        sent_[usage] = 0;
    }
    input_.push_back(e);
}

void WebPlayHost::type(int ch) {
    if (ch < 0x20 || ch >= 0x7F) return;  // the PC's typed characters are ASCII
    input_.push_back({InputEvent::Kind::Key, kTypedKey, true, ch, 0});
}

// The layout's keys for what is held now, decided at once (Start's key
// depends on who reads the keyboard at the press). In the menus the
// gamepad's North picks letters instead, and any other key it sends takes
// the letter picked.
void WebPlayHost::pad(int source, uint32_t standard_buttons, int stick_x, int stick_y) {
    if (source != kPadGamepad && source != kPadTouch) return;
    PadState& p = pads_[source];
    uint32_t held = pad_stick_bits(stick_x, stick_y);
    for (int i = 0; i < kStandardCount; ++i)
        if (standard_buttons & (1u << i)) held |= 1u << static_cast<int>(kStandardButtons[i]);
    const bool bios = pc_keyboard_vector_is_bios();
    const uint32_t north = 1u << static_cast<int>(PadButton::North);
    pad_keys_.clear();
    const bool picking = source == kPadGamepad && bios && (held & north);
    if (picking && !p.picking) p.letters.step(pad_keys_);
    p.picking = picking;
    if (bios && source == kPadGamepad) held &= ~north;
    const size_t from = pad_keys_.size();
    // Back and Start pressed within one poll: Back first, as a player presses them for Esc.
    const uint32_t back = 1u << static_cast<int>(PadButton::Back), start = 1u << static_cast<int>(PadButton::Start);
    if ((held & ~p.held & (back | start)) == (back | start)) p.mapper.update(held & ~start, !bios, pad_keys_);
    p.mapper.update(held, !bios, pad_keys_);
    p.held = held;
    for (size_t i = from; i < pad_keys_.size(); ++i)
        if (pad_keys_[i].down) p.letters.accept();
    post_keys(pad_keys_);
}

void WebPlayHost::pad_gone(int source) {
    if (source != kPadGamepad && source != kPadTouch) return;
    pad_keys_.clear();
    pads_[source].mapper.release(pad_keys_);
    pads_[source].picking = false;
    pads_[source].held = 0;
    pads_[source].letters.accept();
    post_keys(pad_keys_);
}

void WebPlayHost::set_pad_layout(const PadLayout& layout) {
    pad_keys_.clear();
    pads_[kPadGamepad].mapper.set_layout(layout, pad_keys_);
    post_keys(pad_keys_);
}

void WebPlayHost::post_keys(const std::vector<InputEvent>& keys) {
    input_.insert(input_.end(), keys.begin(), keys.end());
}

// The whole PC stands still: no machine time passes. As a window without
// focus, no key stays held; the clock takes up where it stopped.
void WebPlayHost::hold() {
    console_apply({InputEvent::Kind::ReleaseAll, 0, false, 0, 0});
    while (held()) page_yield(-1);  // the page's word that ends the hold wakes it
    pacer_.start(page_now_ns(), console_.now_ns());
}

// Typed characters go as a script's "type" does, paced by the BIOS's buffer;
// keys wait behind the characters still going in, so Enter cannot overtake a name.
void WebPlayHost::take_input() {
    if (const bool bios = pc_keyboard_vector_is_bios(); static_cast<int>(bios) != bios_said_) {
        bios_said_ = bios;
        page_bios_keys(bios);
    }
    if (input_.empty()) return;
    batch_.swap(input_);
    for (const InputEvent& e : batch_) {
        ScriptCommand cmd;
        cmd.tick = console_.tick() + 1;
        if (e.kind == InputEvent::Kind::Key && e.key == kTypedKey) {
            cmd.op = ScriptOp::Type;
            cmd.text = std::string(1, static_cast<char>(e.a));
            console_.schedule(std::move(cmd));
        } else if (e.kind == InputEvent::Kind::Key && !console_.schedule_done() && console_script_command(e, cmd)) {
            console_.schedule(std::move(cmd));
        } else {
            console_apply(e);
        }
    }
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
