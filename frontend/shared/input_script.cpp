/*
 * Turns input commands into script lines and plays such commands back into the machine. In
 * playback, service() moves due commands from script_ to run(), which applies mouse and stick
 * input at once but queues key events in keys_, timed key releases in releases_ and picture paths
 * in shots_. pump_keys() then hands over as many key events as the keyboard will take, leaving the
 * rest for a later call. Pictures wait until the caller asks for them with take_shots().
 */
#include "frontend/shared/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "frontend/shared/capture.h"
#include "frontend/shared/console.h"
#include "platform/machine.h"
#include "platform/host_file.h"
#include "platform/keyboard.h"

namespace {

constexpr uint16_t kLShiftKey = 0x2A;

}  // namespace

// Resolved against the directory current at the call, so it must run before that changes. If
// resolving fails, the path comes back as given.
std::string script_absolute_path(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

std::string script_line(const ScriptCommand& cmd) {
    // Microseconds are written only when not zero: tick 100 with 250 gives "100+250 ", with 0 just
    // "100 ".
    std::string s = std::to_string(cmd.tick) + (cmd.at_us ? "+" + std::to_string(cmd.at_us) : "") + " ";
    auto key = [&](const char* verb) -> std::string {
        // A key without a name makes the whole line empty, which write() takes as its sign to
        // refuse the command.
        const char* name = script_key_name(cmd.key);
        return name ? s + verb + " " + name : std::string();
    };
    switch (cmd.op) {
        case ScriptOp::KeyDown: return key("down");
        case ScriptOp::KeyUp: return key("up");
        case ScriptOp::Tap: return key("tap");
        case ScriptOp::Hold: {
            const std::string k = key("hold");
            return k.empty() ? k : k + " " + std::to_string(cmd.a);
        }
        case ScriptOp::Type: return s + "type " + cmd.text;
        case ScriptOp::Mouse: return s + "mouse " + std::to_string(cmd.a) + " " + std::to_string(cmd.b);
        case ScriptOp::MouseDown: return s + (cmd.a == 0 ? "mdown left" : "mdown right");
        case ScriptOp::MouseUp: return s + (cmd.a == 0 ? "mup left" : "mup right");
        case ScriptOp::Joy: return s + "joy " + std::to_string(cmd.a) + " " + std::to_string(cmd.b);
        case ScriptOp::JoyDown: return s + "jdown " + std::to_string(cmd.a);
        case ScriptOp::JoyUp: return s + "jup " + std::to_string(cmd.a);
        case ScriptOp::Shot: return s + "shot " + cmd.text;
        case ScriptOp::Dump: return s + "dump " + cmd.text;
        case ScriptOp::Quit: return s + "quit";
    }
    return {};
}

ScriptRecorder::~ScriptRecorder() { close(); }

bool ScriptRecorder::open(const std::string& path, const std::vector<std::string>& header, std::string& error) {
    // Closing first leaves file_ null if the new file cannot be made, so later writes return
    // false.
    close();
    // Made aside and renamed at once, so the recording grows under its own name and a
    // run that ends in a crash keeps its input.
    HostWrite w;
    std::string why;
    if (!host_write_begin(w, path, why) || !host_write_commit(w, why, true)) {
        error = host_write_error(path, why);
        return false;
    }
    // The stream stays open after the commit and belongs to the recorder from here; close() ends
    // it.
    file_ = w.file;
    for (const std::string& line : header) std::fprintf(file_, "# %s\n", line.c_str());
    std::fflush(file_);
    return true;
}

bool ScriptRecorder::write(const ScriptCommand& cmd) {
    const std::string line = script_line(cmd);
    if (line.empty() || !file_) return false;
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_);  // a run that ends in a crash keeps its input
    return true;
}

void ScriptRecorder::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

uint32_t script_in_tick_us() {
    // The difference is unsigned, so a start later than now must give 0 instead of wrapping round.
    const uint64_t start = machine_tick_start_ns(machine_ticks_since_start()), now = machine_now_ns();
    return static_cast<uint32_t>(now > start ? (now - start) / 1000 : 0);
}

void ScriptPlayer::add(ScriptCommand cmd) {
    // Fixed when the command is added, not when it runs, as the current directory may have changed
    // by then.
    if (cmd.op == ScriptOp::Shot || cmd.op == ScriptOp::Dump) cmd.text = script_absolute_path(cmd.text);
    script_.push_back(std::move(cmd));
}

void ScriptPlayer::run(const ScriptCommand& cmd, uint32_t now) {
    std::string error;
    switch (cmd.op) {
        case ScriptOp::KeyDown: keys_.push_back({cmd.key, true, false}); break;
        case ScriptOp::KeyUp: keys_.push_back({cmd.key, false, false}); break;
        case ScriptOp::Tap:
            keys_.push_back({cmd.key, true, false});
            keys_.push_back({cmd.key, false, false});
            break;
        case ScriptOp::Hold:
            // The release counts from the tick the command really runs at, not from cmd.tick, so a
            // command served late is still held for its full length: run at 105 with a hold of 10,
            // it is released at 115.
            keys_.push_back({cmd.key, true, false});
            // Held past the end of the 32-bit tick count means held for the rest of the run.
            releases_.push_back({static_cast<uint32_t>(std::min<uint64_t>(uint64_t{now} + static_cast<uint32_t>(cmd.a),
                                                                         UINT32_MAX)),
                                 cmd.key});
            break;
        case ScriptOp::Type:
            // Each character is a complete press and release, with Shift around it when needed.
            // char_done goes on the very last event, the key's release or, for a shifted
            // character, Shift's, so pacing never starts with Shift still down. Characters that no
            // key types are skipped.
            for (char c : cmd.text) {
                uint16_t key = 0;
                bool shift = false;
                if (!script_char_key(c, &key, &shift)) continue;
                if (shift) keys_.push_back({kLShiftKey, true, false});
                keys_.push_back({key, true, false});
                keys_.push_back({key, false, !shift});
                if (shift) keys_.push_back({kLShiftKey, false, true});
            }
            break;
        case ScriptOp::Mouse: console_apply({InputEvent::Kind::MouseMove, 0, false, cmd.a, cmd.b}); break;
        case ScriptOp::MouseDown: console_apply({InputEvent::Kind::MouseButton, 0, true, cmd.a, 0}); break;
        case ScriptOp::MouseUp: console_apply({InputEvent::Kind::MouseButton, 0, false, cmd.a, 0}); break;
        case ScriptOp::Joy: console_apply({InputEvent::Kind::Stick, 0, false, cmd.a, cmd.b}); break;
        case ScriptOp::JoyDown: console_apply({InputEvent::Kind::StickButton, 0, true, cmd.a, 0}); break;
        case ScriptOp::JoyUp: console_apply({InputEvent::Kind::StickButton, 0, false, cmd.a, 0}); break;
        case ScriptOp::Shot: shots_.push_back(cmd.text); break;
        case ScriptOp::Dump:
            if (!capture_dump(cmd.text, error)) std::fprintf(stderr, "zarvok: %s\n", error.c_str());
            break;
        case ScriptOp::Quit:
            // Requested once, however many quit commands run.
            if (!quit_sent_) machine_request_quit();
            quit_sent_ = true;
            break;
    }
}

void ScriptPlayer::take_shots() {
    std::string error;
    for (const std::string& path : shots_)
        if (!capture_shot(path, error)) std::fprintf(stderr, "zarvok: %s\n", error.c_str());
    // Cleared even after a failed capture, so a bad path is reported once and does not keep
    // shots_pending() true.
    shots_.clear();
}

void ScriptPlayer::pump_keys(uint32_t now) {
    while (!keys_.empty()) {
        if (keyboard_busy()) return;
        if (pacing_) {
            // After a typed character, waits for the BIOS buffer to empty, but for two ticks at
            // most: paced at tick 100, typing goes on at 102 even if the key is still unread.
            // Otherwise a program that does not read the buffer would stall the script.
            if (bios_key_available() && now < paced_at_tick_ + 2) return;
            pacing_ = false;
        }
        const KeyEvent e = keys_.front();
        keys_.pop_front();
        console_apply({InputEvent::Kind::Key, e.key, e.down, 0, 0});
        if (e.char_done) {
            pacing_ = true;
            paced_at_tick_ = now;
        }
    }
}

void ScriptPlayer::service(uint32_t now_tick, uint32_t in_tick_us) {
    auto due = [&](const ScriptCommand& c) {
        // The microseconds count only within the command's own tick; a command from an earlier
        // tick is due whatever its offset.
        return c.tick < now_tick || (c.tick == now_tick && c.at_us <= in_tick_us);
    };
    // Nothing runs after a quit. Commands behind it stay in script_, so done() can remain false;
    // quit_sent() tells that case apart.
    while (!script_.empty() && due(script_.front()) && !quit_sent_) {
        const ScriptCommand cmd = std::move(script_.front());
        script_.pop_front();
        run(cmd, now_tick);
    }
    // Comes after the commands, so a hold of 0 ticks queues its press before its release in the
    // same call. The index stays put after an erase because the next entry has moved into its
    // place.
    for (size_t i = 0; i < releases_.size();) {
        if (releases_[i].tick <= now_tick) {
            keys_.push_back({releases_[i].key, false, false});
            releases_.erase(releases_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    pump_keys(now_tick);
}

bool script_end_tick(const std::vector<ScriptCommand>& script, bool has_tick_limit, uint32_t tick_limit,
                     uint32_t* end_tick) {
    if (has_tick_limit) {
        *end_tick = tick_limit;
        return true;
    }
    // Counted in 64 bits: ticks and hold times near 2^31 add up past 32 bits.
    bool has_quit = false;
    uint64_t last = 0;
    // Looks at every command, since an early hold can outlast the last one: a hold of 500 at tick
    // 1000 ends at 1500, later than a tap at 1200, and the run ends at 1500 + 1092 = 2592. An
    // empty script ends at 1092.
    for (const ScriptCommand& cmd : script) {
        has_quit |= cmd.op == ScriptOp::Quit;
        const uint64_t done = cmd.tick + (cmd.op == ScriptOp::Hold ? static_cast<uint64_t>(cmd.a) : 0);
        if (done > last) last = done;
    }
    // end_tick is left untouched here, so the caller must check the result before using it.
    if (has_quit) return false;
    *end_tick = static_cast<uint32_t>(std::min<uint64_t>(last + kScriptIdleTicks, UINT32_MAX));
    return true;
}
