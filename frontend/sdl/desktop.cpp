// The desktop front end's machine side: the host loop on the program's main
// thread, which drives the console a service point (about a millisecond of
// machine time) at a time, paced to the wall clock. While the game only waits
// for its next tick, nothing can change before that tick: the frame is taken
// and the sound made up to the tick at once, and the loop sleeps until just
// before it (input wakes it), then runs the idle service points through.
//
//   Link input ──> script lines played at once, stamped with the moment ──> kept for Shift+F12 (instant_replay.h)
//              ──> --record: written to the file too
//              ──> what scripts cannot say (a stick gone, an unnamed key): console_apply at once
//   --replay script ──> the console's player (the headless rules) until it is done, then live input
//   console.take_frame (what changed) ──> Link frame ──> window thread
//   speaker events ──> audio
#include "frontend/sdl/desktop.h"

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <set>
#include <string>
#include <thread>

#include "frontend/shared/console.h"
#include "frontend/shared/input_script.h"
#include "frontend/shared/recording_header.h"
#include "platform/cpu.h"
#include "platform/host_file.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "frontend/sdl/audio.h"
#include "frontend/sdl/instant_replay.h"
#include "frontend/sdl/link.h"
#include "frontend/sdl/screenshot.h"
#include "frontend/shared/data_dir.h"
#include "frontend/sdl/video.h"
#include "platform/vga.h"

namespace {

struct Lag {
    uint64_t services = 0, over_3ms = 0, idle = 0, sleeps = 0;
    int64_t worst_ns = 0;
};
Lag g_lag;

// Shift+F12's renders, and what the sound did meanwhile.
struct ClipFigures {
    uint64_t count = 0, underruns = 0, underruns_before = 0, started_ns = 0;
    double longest_s = 0;
};
ClipFigures g_clips;

// Hang-up, quit, termination and interrupt end the game as closing the window does, so a
// save in progress is waited for (up to kHostExitWait_ms); a second one, or a wait of
// kStopBound_s in all, ends the process at once, the old file whole.
constexpr unsigned kStopBound_s = 8;
volatile sig_atomic_t g_stop_signal = 0;
void on_stop(int sig) {
    g_stop_signal = sig;
    alarm(kStopBound_s);
}

void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) sigaction(sig, &sa, nullptr);
}

class DesktopHost {
public:
    DesktopHost(const FrontendOptions& options, Link* link, Console& console)
        : link_(link), console_(console), mono_(options.mono_window) {
        replay_.begin(options);
        for (const ScriptCommand& cmd : options.script) {
            replay_.keep(cmd);
            console_.schedule(cmd);
        }
        replaying_ = !options.script.empty();
    }
    bool start_recording(const FrontendOptions& options, std::string& error);
    void close_recording() { recorder_.close(); }
    // A clip still being made is waited for (at most kClipExitWait_ms).
    void finish_clip();
    size_t clip_kept_bytes() const { return replay_.kept_bytes(); }
    // Runs the game until the program ends or asks to chain to another.
    void run();

private:
    void service();
    void pace();
    void take_input(uint32_t tick);
    void hold();
    void apply_live(const InputEvent& e);
    void record(const InputEvent& e);
    void queue(ScriptCommand cmd);
    void stamp(ScriptCommand& cmd) const;
    bool snapshot(bool now);
    void clip_service(uint32_t tick);
    void tell(const ReplayNote& note);

    Link* link_;
    Console& console_;
    // Machine time may lead the wall clock by 5 ms: fewer sleeps while the game
    // works between ticks, and the sound made early waits in the queue as cushion.
    static constexpr uint64_t kLeadNs = 5'000'000;
    ConsolePacer pacer_{kLeadNs};
    bool mono_;
    bool replaying_ = false;
    ScriptRecorder recorder_;
    bool recording_ = false;
    bool closing_ = false;               // the window was closed: no more pauses
    std::set<uint16_t> held_;            // keys down in the game, as sent
    std::set<uint16_t> unnamed_warned_;
    int shot_number_ = 1;
    std::vector<InputEvent> batch_;
    uint32_t services_ = 0;
    uint32_t sent_serial_ = 0xFFFFFFFF;
    uint64_t sound_idle_ = 0, frame_idle_ = 0;   // the idle stretch whose sound, frame went out
    ScreenFrame frame_;                  // the last frame handed over
    InstantReplay replay_;               // the session's input, for Shift+F12
    ReplayPictures pictures_;            // which of its ticks the window showed
    uint32_t clip_polls_ = 0;
};

constexpr int kClipExitWait_ms = 60'000;

bool DesktopHost::start_recording(const FrontendOptions& options, std::string& error) {
    recording_ = recorder_.open(options.record_path, recording_header(options.machine), error);
    return recording_;
}

void DesktopHost::apply_live(const InputEvent& e) {
    using K = InputEvent::Kind;
    if (e.kind == K::Key) {
        if (e.down) held_.insert(e.key); else held_.erase(e.key);
    } else if (e.kind == K::ReleaseAll) {
        held_.clear();
    }
    console_apply(e);  // a shot is taken by the window when not recording
}

// Live input takes effect at this service point: the command carries the
// moment (the tick and how far into it), so a replay runs it at the same one.
void DesktopHost::stamp(ScriptCommand& cmd) const {
    cmd.tick = console_.tick();
    cmd.at_us = console_.in_tick_us();
}

void DesktopHost::queue(ScriptCommand cmd) {
    recorder_.write(cmd);
    replay_.keep(cmd);
    console_.schedule(std::move(cmd));
}

// Input is played by the same rules a replay uses, at the moment it is
// stamped with, so the recording holds exactly what the game saw.
void DesktopHost::record(const InputEvent& e) {
    using K = InputEvent::Kind;
    ScriptCommand cmd;
    stamp(cmd);
    switch (e.kind) {
        case K::StickGone:
            // Scripts cannot say that a stick went away: this part of a run does not replay.
            apply_live(e);
            replay_.cannot("a stick went away");
            return;
        case K::ReleaseAll:
            for (uint16_t key : held_) {
                ScriptCommand up;
                stamp(up);
                up.op = ScriptOp::KeyUp;
                up.key = key;
                queue(up);
            }
            held_.clear();
            return;
        case K::Shot: {
            const std::string dir = screenshot_dir();
            const std::string path = screenshot_next_path(dir, &shot_number_);
            if (path.empty()) {
                std::fprintf(stderr, "zarvok: no free screenshot name left in %s\n", dir.c_str());
                return;
            }
            cmd.op = ScriptOp::Shot;
            cmd.text = std::filesystem::path(path).filename().string();
            recorder_.write(cmd);
            cmd.text = path;
            console_.schedule(cmd);
            std::printf("zarvok: saved %s\n", path.c_str());
            std::fflush(stdout);
            return;
        }
        default: break;
    }
    if (!console_script_command(e, cmd)) {
        if (!recording_) {  // played, but the session no longer replays
            apply_live(e);
            replay_.cannot("a key without a name was sent");
            return;
        }
        if (unnamed_warned_.insert(e.key).second)
            std::fprintf(stderr, "zarvok: the key %04Xh has no name in input scripts; not recorded, not sent\n", e.key);
        return;
    }
    if (e.kind == K::Key) {
        if (e.down) held_.insert(e.key); else held_.erase(e.key);
    }
    queue(std::move(cmd));
}

// Hands the window the screen if it changed: at once with now (the game
// finished a frame and waits for its tick), else when the display state moved
// or every 16th service (16 ms, a refresh at 60 Hz) for a program drawing
// without waiting. False while the window still holds the last one.
bool DesktopHost::snapshot(bool now) {
    if (link_->frame_new) return false;  // the window has not taken the last one yet
    const uint32_t serial = vga_state_serial();
    if (!now && serial == sent_serial_ && (++services_ & 15)) return true;
    sent_serial_ = serial;
    ScreenFrame& f = frame_;
    if (!console_.take_frame(f, mono_)) return true;
    f.taken_ns = wall_ns();
    pictures_.handed(f.machine_ns, replay_screen_hash(f.mode, f.dac, f.pixels, f.cells));
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->frame = f;
        link_->frame_new = true;
    }
    if (!link_->wake_pending.exchange(true)) {
        SDL_Event e{};
        e.type = link_->wake_event;
        SDL_PushEvent(&e);
    }
    return true;
}

void DesktopHost::tell(const ReplayNote& note) {
    if (!note.line.empty()) {
        std::fprintf(note.error ? stderr : stdout, "zarvok: %s\n", note.line.c_str());
        std::fflush(note.error ? stderr : stdout);
    }
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->sign = note.sign;
        link_->sign_new = true;
    }
    if (!link_->wake_pending.exchange(true)) {
        SDL_Event e{};
        e.type = link_->wake_event;
        SDL_PushEvent(&e);
    }
}

// Shift+F12, and the render's end. The clip ends with the picture the window showed.
void DesktopHost::clip_service(uint32_t tick) {
    uint32_t ended = 0;
    if (const ConsoleFrame* f = console_.take_tick_end(&ended))
        pictures_.tick_ended(ended, replay_screen_hash(f->mode, f->dac, f->pixels, f->cells));
    if (link_->clip_asked.exchange(false)) {
        const uint64_t shown_ns = link_->clip_shown_ns;
        uint32_t shown = tick;
        while (shown > 0 && console_.tick_start_ns(shown) > shown_ns) --shown;
        const uint32_t last = pictures_.last_tick(shown_ns, shown, tick);
        const bool was_busy = replay_.busy();
        tell(replay_.save(last));
        if (!was_busy && replay_.busy()) {
            g_clips.started_ns = wall_ns();
            g_clips.underruns_before = audio_stats().ring.underruns;
        }
    }
    ReplayNote note;
    if ((++clip_polls_ & 15) == 0 && replay_.poll(note)) {
        g_clips.count++;
        g_clips.longest_s = std::max(g_clips.longest_s, (wall_ns() - g_clips.started_ns) / 1e9);
        g_clips.underruns += audio_stats().ring.underruns - g_clips.underruns_before;
        tell(note);
    }
}

void DesktopHost::finish_clip() {
    if (replay_.busy()) std::fprintf(stderr, "zarvok: finishing the clip\n");
    ReplayNote note;
    if (replay_.finish(kClipExitWait_ms, note) && !note.line.empty()) {
        std::fprintf(note.error ? stderr : stdout, "zarvok: %s\n", note.line.c_str());
        std::fflush(nullptr);
    }
}

void DesktopHost::take_input(uint32_t tick) {
    clip_service(tick);
    if (g_stop_signal && !closing_) {
        closing_ = true;
        console_.request_quit();
    }
    if (!link_->input_waiting) return;
    batch_.clear();
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        batch_.swap(link_->input);
        link_->input_waiting = false;
    }
    for (const InputEvent& e : batch_) {
        if (e.kind == InputEvent::Kind::Quit) closing_ = true;
        if (e.kind == InputEvent::Kind::Key && e.key == kLinkTypedKey) {
            // A typed character: as a script's "type", recorded as one.
            if (replaying_) continue;
            ScriptCommand cmd;
            stamp(cmd);
            cmd.op = ScriptOp::Type;
            cmd.text = std::string(1, static_cast<char>(e.a));
            queue(std::move(cmd));
            continue;
        }
        // Recorded or not, input goes through the player, so the session's
        // input kept for a clip (and a recording) is what the game saw.
        if (recording_ || !replaying_) {
            record(e);
        } else if (e.kind == InputEvent::Kind::Quit) {
            console_.request_quit();  // the player's input waits for the replay, closing does not
        }
    }
}

// The whole PC stands still here, between two service points: no machine time
// passes, so no tick, no game step and no sound. Input still arrives (a
// close ends the pause and the program).
void DesktopHost::hold() {
    audio_pause();
    const uint32_t tick = console_.tick();
    // A close ends the pause: a recording plays its quit at once.
    while (link_->paused && !closing_) {
        {
            std::unique_lock<std::mutex> lock(link_->mutex);
            link_->wake_machine.wait_for(lock, std::chrono::milliseconds(100),
                                         [this] { return !link_->paused || link_->input_waiting; });
        }
        take_input(tick);
    }
    pacer_.start(console_host_ns(), console_.now_ns());
    audio_resume();
}

// Ahead of the wall clock: the machine waits, but the player's input (and a
// pause or a close) wakes it at once, so a longer lead costs no input delay.
void DesktopHost::pace() {
    // Waiting for a tick, the machine wakes the lead before it, so the tick's
    // frame and sound are made that far ahead, as while the game works.
    const uint64_t idle = bios_tick_polls_idle_until_ns();
    const uint64_t now = console_.now_ns();
    const uint64_t ns = pacer_.wait_ns(console_host_ns(), idle > now + kLeadNs ? idle - kLeadNs : now);
    if (!ns) return;
    g_lag.sleeps++;
    std::unique_lock<std::mutex> lock(link_->mutex);
    link_->wake_machine.wait_for(lock, std::chrono::nanoseconds(ns),
                                 [this] { return link_->input_waiting || (link_->paused && !closing_); });
}

void DesktopHost::service() {
    const uint32_t tick = console_.tick();
    // Idle until the tick, the machine is as good as there.
    const uint64_t idle = bios_tick_polls_idle_until_ns();
    // How far machine time (and so the sound made so far) trails the wall clock.
    const int64_t lag_ns = pacer_.lag_ns(console_host_ns(), idle ? idle : console_.now_ns());
    g_lag.services++;
    if (idle) g_lag.idle++;
    if (lag_ns > g_lag.worst_ns) g_lag.worst_ns = lag_ns;
    if (lag_ns > 3'000'000) g_lag.over_3ms++;
    take_input(tick);
    link_->bios_keys = pc_keyboard_vector_is_bios();
    if (link_->paused && !closing_) hold();
    if (replaying_ && console_.schedule_done()) replaying_ = false;  // the player takes over
    if (!idle) {
        snapshot(false);
        audio_update(console_.now_ns(), pacer_.host_ns(console_.now_ns()));
    } else {
        if (idle != sound_idle_) audio_update(idle, pacer_.host_ns(idle));
        sound_idle_ = idle;
        if (idle != frame_idle_ && snapshot(true)) frame_idle_ = idle;
    }
}

void DesktopHost::run() {
    pacer_.start(console_host_ns(), console_.now_ns());
    // One service point at a time (the next one is the first past now), or up to
    // the tick the game waits for.
    uint64_t until = console_.now_ns() + 1;
    while (console_.advance(until)) {
        service();
        pace();
        // Idle, the service points up to the tick have nothing for the host:
        // the console runs them through without coming back, unless input came.
        const uint64_t idle = bios_tick_polls_idle_until_ns();
        until = idle && !link_->input_waiting && !link_->paused ? idle : console_.now_ns() + 1;
    }
}

Link* g_link = nullptr;
DesktopHost* g_host = nullptr;
std::thread::id g_machine_thread;  // set before any other thread starts

// A slow disk must not hold the machine (and its sound) up: its saves are
// synced on a thread of their own; the window's screenshots are synced at once.
HostSync machine_saves_later() {
    return std::this_thread::get_id() == g_machine_thread ? HostSync::Later : HostSync::Now;
}

void print_stats() {
    const VideoStats v = video_stats();
    const AudioStats a = audio_stats();
    std::fprintf(stderr, "zarvok stats: renderer %s, window %dx%d, refresh %d Hz, %llu presents, %llu pauses\n",
                 v.renderer.c_str(), v.window_w, v.window_h, v.refresh_hz,
                 static_cast<unsigned long long>(v.presents), static_cast<unsigned long long>(v.pauses));
    if (!v.key_to_present_ms.empty()) {
        double sum = 0, worst = 0;
        for (double ms : v.key_to_present_ms) {
            sum += ms;
            worst = std::max(worst, ms);
        }
        std::fprintf(stderr, "zarvok stats: key to first new frame presented: %zu keys, mean %.1f ms, max %.1f ms\n",
                     v.key_to_present_ms.size(), sum / v.key_to_present_ms.size(), worst);
    }
    std::fprintf(stderr,
                 "zarvok stats: machine time behind the wall clock: worst %.1f ms, more than 3 ms at %llu of %llu "
                 "service points (%llu of them waiting for a tick), %llu sleeps\n",
                 g_lag.worst_ns / 1e6, static_cast<unsigned long long>(g_lag.over_3ms),
                 static_cast<unsigned long long>(g_lag.services), static_cast<unsigned long long>(g_lag.idle),
                 static_cast<unsigned long long>(g_lag.sleeps));
    if (a.open)
        std::fprintf(stderr,
                     "zarvok stats: sound: device callback %d samples (%.1f ms), queue at callback mean %.1f ms max "
                     "%.1f ms, %llu callbacks, %llu underruns, %llu samples dropped, latency median %.1f ms max "
                     "%.1f ms, read ratio %.5f..%.5f\n",
                     a.device_samples, 1000.0 * a.device_samples / kAudioRateHz, a.ring.mean_depth_ms,
                     a.ring.max_depth_ms, static_cast<unsigned long long>(a.ring.callbacks),
                     static_cast<unsigned long long>(a.ring.underruns),
                     static_cast<unsigned long long>(a.ring.dropped_samples), a.ring.latency_median_ms,
                     a.ring.latency_max_ms, a.ring.ratio_min, a.ring.ratio_max);
}

// How long the process ran before the front end started, from the kernel's
// record of its start (10 ms steps).
double process_age_ms() {
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f) return -1;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p) return -1;
    unsigned long long start_ticks = 0;
    // Field 22 (starttime); the fields after the command name start at 3.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &start_ticks) != 1)
        return -1;
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double now_ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return now_ms - start_ticks * 1000.0 / sysconf(_SC_CLK_TCK);
}

uint64_t g_start_ns = 0;
double g_process_age_ms = 0;

void desktop_shutdown() {
    static bool done = false;
    if (done) return;
    done = true;
    if (g_host) g_host->close_recording();
    // The saves handed over were waited for already (machine_stop, at the program's
    // end, up to kHostExitWait_ms).
    const VideoStats v = video_stats();
    video_stop();
    if (g_host) g_host->finish_clip();
    if (std::getenv("ZARVOK_STATS")) {
        print_stats();
        if (g_host)
            std::fprintf(stderr,
                         "zarvok stats: input kept for clips: %zu bytes over %.1f s; %llu clips made, the longest "
                         "in %.1f s, %llu sound underruns while they were made\n",
                         g_host->clip_kept_bytes(), (wall_ns() - g_start_ns) / 1e9,
                         static_cast<unsigned long long>(g_clips.count), g_clips.longest_s,
                         static_cast<unsigned long long>(g_clips.underruns));
        if (v.first_present_ns)
            std::fprintf(stderr,
                         "zarvok stats: first frame %.1f ms, first picture %.1f ms after the front end started "
                         "(which was %.0f ms after the process started)\n",
                         (v.first_present_ns - g_start_ns) / 1e6,
                         v.first_picture_ns ? (v.first_picture_ns - g_start_ns) / 1e6 : -1.0, g_process_age_ms);
    }
}

}  // namespace

int desktop_run(const FrontendOptions& options) {
    g_machine_thread = std::this_thread::get_id();
    g_start_ns = wall_ns();
    g_process_age_ms = process_age_ms();
    g_link = new Link;  // both live until the process ends
    std::string error;
    audio_set_volume(options.volume);
    if (!video_start(options, g_link, error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return 1;
    }
    static Console console;  // the game's stack lives until the process ends
    catch_stop_signals();   // after the window's start, which would take SIGINT and SIGTERM
    MachineConfig config = options.machine;
    config.realtime = true;
    console.power_on(config);
    console.watch_tick_ends(true);  // which tick's picture a clip ends with
    host_write_set_commit_hook({.sync = machine_saves_later});
    audio_begin(console.now_ns());
    g_host = new DesktopHost(options, g_link, console);
    if (!options.record_path.empty() && !g_host->start_recording(options, error)) {
        video_stop();
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return 2;
    }
    for (;;) {
        g_host->run();
        desktop_shutdown();
        if (!console.chain_pending()) break;
        console_exec(console.end().chain);  // back only when it could not start
    }
    std::fflush(nullptr);
    return console.end().status;
}
