/*
 * Plays a parsed script against the machine's keyboard, mouse and game port. The constructor
 * settles when the run ends; each service() call then runs the due commands, queues the key
 * releases that have come due, feeds the keyboard and updates the WAV output. Quit commands and
 * the end tick share quit_sent_, so the machine is asked to stop only once.
 */
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gameport.h"
#include "platform/headless/wav.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

namespace {

constexpr uint16_t kLShiftKey = 0x2A;

// Files are named relative to where the run started, whatever directory the
// game changes to later.
std::string absolute_path(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

}  // namespace

HeadlessFrontend::HeadlessFrontend(const FrontendOptions& options) : script_(options.script) {
    for (ScriptCommand& cmd : script_)
        if (cmd.op == ScriptOp::Shot || cmd.op == ScriptOp::Dump) cmd.text = absolute_path(cmd.text);

    bool has_quit = false;
    uint32_t last = 0;
    for (const ScriptCommand& cmd : script_) {
        has_quit |= cmd.op == ScriptOp::Quit;
        // A Hold counts until its release: pressed at tick 40 for 10 ticks, it is done at 50.
        const uint32_t done = cmd.op == ScriptOp::Hold ? cmd.tick + static_cast<uint32_t>(cmd.a) : cmd.tick;
        if (done > last) last = done;
    }
    // A tick limit applies even when the script has a Quit; whichever comes first ends the run. An
    // empty script without a limit ends at kHeadlessIdleTicks.
    if (options.has_tick_limit) {
        has_end_tick_ = true;
        end_tick_ = options.tick_limit;
    } else if (!has_quit) {
        has_end_tick_ = true;
        end_tick_ = last + kHeadlessIdleTicks;
    }
}

HeadlessFrontend::~HeadlessFrontend() = default;

// Keys are only queued here, while the other devices, shots and dumps act at once: a Shot
// following a Type in the same tick is taken before that text is delivered.
void HeadlessFrontend::run(const ScriptCommand& cmd, uint32_t now) {
    std::string error;
    switch (cmd.op) {
        case ScriptOp::KeyDown: keys_.push_back({cmd.key, true, false}); break;
        case ScriptOp::KeyUp: keys_.push_back({cmd.key, false, false}); break;
        case ScriptOp::Tap:
            keys_.push_back({cmd.key, true, false});
            keys_.push_back({cmd.key, false, false});
            break;
        case ScriptOp::Hold:
            keys_.push_back({cmd.key, true, false});
            // Counted from the tick the press is queued, not the scripted one, so a Hold run late
            // keeps its length.
            releases_.push_back({now + static_cast<uint32_t>(cmd.a), cmd.key});
            break;
        case ScriptOp::Type:
            for (char c : cmd.text) {
                uint16_t key = 0;
                bool shift = false;
                if (!script_char_key(c, &key, &shift)) continue;  // the parser refused these
                if (shift) keys_.push_back({kLShiftKey, true, false});
                keys_.push_back({key, true, false});
                // The character's last event carries char_done: this release, or the Shift release
                // after it, so pacing never starts with Shift still down.
                keys_.push_back({key, false, !shift});
                if (shift) keys_.push_back({kLShiftKey, false, true});
            }
            break;
        case ScriptOp::Mouse: mouse_device_move(cmd.a, cmd.b); break;
        case ScriptOp::MouseDown: mouse_device_button(cmd.a, true); break;
        case ScriptOp::MouseUp: mouse_device_button(cmd.a, false); break;
        case ScriptOp::Joy: gameport_set_stick(true, cmd.a, cmd.b); break;
        case ScriptOp::JoyDown: gameport_set_button(cmd.a, true); break;
        case ScriptOp::JoyUp: gameport_set_button(cmd.a, false); break;
        case ScriptOp::Shot:
            if (!headless_write_shot(cmd.text, error)) std::fprintf(stderr, "zarvok: %s\n", error.c_str());
            break;
        case ScriptOp::Dump:
            if (!headless_write_dump(cmd.text, error)) std::fprintf(stderr, "zarvok: %s\n", error.c_str());
            break;
        case ScriptOp::Quit:
            if (!quit_sent_) machine_request_quit();
            quit_sent_ = true;
            break;
    }
}

// Key events go to the keyboard one at a time, each when the one before has
// been delivered. A typed character waits until the program has read the one
// before from the BIOS buffer, or for a tick when nobody reads it, so a line of
// text does not overrun the 15-key buffer.
void HeadlessFrontend::pump_keys(uint32_t now) {
    while (!keys_.empty()) {
        if (keyboard_busy()) return;
        if (pacing_) {
            // With a character finished at tick 100 and still unread, ticks 100 and 101 wait and
            // 102 goes on, which guarantees one whole tick.
            if (bios_key_available() && now < paced_at_tick_ + 2) return;
            pacing_ = false;
        }
        const KeyEvent e = keys_.front();
        keys_.pop_front();
        keyboard_key(e.key, e.down);
        if (e.char_done) {
            pacing_ = true;
            paced_at_tick_ = now;
        }
    }
}

void HeadlessFrontend::service() {
    const uint32_t now = machine_ticks_since_start();
    while (next_ < script_.size() && script_[next_].tick <= now && !quit_sent_) run(script_[next_++], now);
    // After the commands, so a Hold of 0 ticks queues its press and its release in the same pass.
    for (size_t i = 0; i < releases_.size();) {
        if (releases_[i].tick <= now) {
            keys_.push_back({releases_[i].key, false, false});
            // The next entry moves into slot i, so i stays put.
            releases_.erase(releases_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    pump_keys(now);
    if (has_end_tick_ && now >= end_tick_ && !quit_sent_) {
        quit_sent_ = true;
        machine_request_quit();
    }
    wav_update();
}

HeadlessFrontend* headless_create(const FrontendOptions& options, std::string& error) {
    if (!options.wav_path.empty()) {
        if (!wav_open(absolute_path(options.wav_path), error)) return nullptr;
        // The front end is never deleted, so the recording is finished at exit, not by a
        // destructor.
        std::atexit(wav_finish);
    }
    return new HeadlessFrontend(options);  // lives until the process ends
}
