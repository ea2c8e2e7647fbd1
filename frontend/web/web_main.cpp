// The browser edition's program: the page starts it with a few arguments,
// then it powers the console on and hosts it until the game ends.
//
//   (no arguments)            play, in the page's persistent directory
//   --start-time YYYY-MM-DDTHH:MM:SS
//                             the PC's clock at power-on (the page's local time),
//                             as the desktop's option of that name
//   --script FILE [--ticks N] [--wav FILE]
//                             deterministic mode: play the script as fast as
//                             the page goes, as a headless run does
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/shared/data_dir.h"
#include "frontend/shared/frontend_options.h"
#include "frontend/shared/keymap_table.h"
#include "frontend/shared/script.h"
#include "frontend/shared/start_time.h"
#include "frontend/shared/wav.h"
#include "frontend/web/web_bridge.h"
#include "frontend/web/web_frontend.h"
#include "platform/host_file.h"
#include "platform/timer.h"

namespace {

// A gamepad's stick reads centred this close to the middle (the desktop's default).
const int kDeadZonePercent = FrontendOptions{}.dead_zone_percent;
constexpr const char* kHelpSource = "/share/readme.zvk";  // built into the program

WebPlayHost* g_live = nullptr;
WebPicture* g_picture = nullptr;  // the running host's
// What the page said before the game started.
int g_area_w = 640, g_area_h = 480;
bool g_hidden = false, g_paused = false;
int g_audio_rate_hz = 0;
PadLayout g_pad_layout = [] {
    PadLayout l;
    pad_layout_named("standard", l);
    return l;
}();

int fail(const std::string& message) {
    std::fprintf(stderr, "zarvok: %s\n", message.c_str());
    return 2;
}

// The program's end, from a host that has been through the browser's event
// loop (main is no longer the first call there, so returning would not end it).
[[noreturn]] void finish(int status) {
    std::fflush(nullptr);
    emscripten_force_exit(status);
}

}  // namespace

extern "C" {

// The page's events. Keys come as USB HID usages (the page maps
// KeyboardEvent.code); the pointer in device pixels of the picture area.
// ch: the character the key's label makes (KeyboardEvent.key), 0 for none.
EMSCRIPTEN_KEEPALIVE void web_key(int usage, int down, int ctrl, int ch) {
    if (g_live) g_live->key(usage, down != 0, ctrl != 0, ch);
}
// A character from the device's own keyboard (a touch screen's).
EMSCRIPTEN_KEEPALIVE void web_type(int ch) {
    if (g_live) g_live->type(ch);
}
// A gamepad (source 0) or the touch controls (1): a bit a button of the
// standard mapping, the left stick scaled to -32768..32767.
EMSCRIPTEN_KEEPALIVE void web_pad(int source, int present, int buttons, int axis_x, int axis_y) {
    if (!g_live) return;
    if (present) g_live->pad(source, static_cast<uint32_t>(buttons), axis_x, axis_y);
    else g_live->pad_gone(source);
}
// The player's gamepad layout changed in the page: read over the standard one.
EMSCRIPTEN_KEEPALIVE void web_pad_layout() {
    pad_layout_named("standard", g_pad_layout);
    std::vector<std::string> errors;
    pad_layout_parse(page_pad_text(), g_pad_layout, errors);
    std::string said;
    for (const std::string& e : errors) said += e + "\n";
    page_pad_layout(pad_layout_text(g_pad_layout), said);
    if (g_live) g_live->set_pad_layout(g_pad_layout);
}
EMSCRIPTEN_KEEPALIVE void web_release_all() {
    if (g_live) g_live->post({InputEvent::Kind::ReleaseAll, 0, false, 0, 0});
}
EMSCRIPTEN_KEEPALIVE void web_mouse_move(double px, double py) {
    if (!g_live) return;
    int x = 0, y = 0;
    g_live->picture().pointer(px, py, &x, &y);
    g_live->post({InputEvent::Kind::MouseMove, 0, false, x, y});
}
EMSCRIPTEN_KEEPALIVE void web_mouse_button(int button, int down) {
    if (g_live) g_live->post({InputEvent::Kind::MouseButton, 0, down != 0, button, 0});
}
// A stick's axes as the Gamepad API gives them, scaled to -32768..32767.
EMSCRIPTEN_KEEPALIVE void web_stick(int present, int axis_x, int axis_y) {
    if (!g_live) return;
    if (!present) {
        g_live->post({InputEvent::Kind::StickGone, 0, false, 0, 0});
        return;
    }
    g_live->post({InputEvent::Kind::Stick, 0, false, keymap_axis_percent(axis_x, kDeadZonePercent),
                  keymap_axis_percent(axis_y, kDeadZonePercent)});
}
EMSCRIPTEN_KEEPALIVE void web_stick_button(int button, int down) {
    if (g_live) g_live->post({InputEvent::Kind::StickButton, 0, down != 0, button, 0});
}
EMSCRIPTEN_KEEPALIVE void web_layout(int area_w, int area_h) {
    g_area_w = area_w;
    g_area_h = area_h;
    if (g_picture) g_picture->layout(area_w, area_h);
}
EMSCRIPTEN_KEEPALIVE void web_hidden(int hidden) {
    g_hidden = hidden != 0;
    if (g_live) g_live->set_hidden(g_hidden);
}
// The page's pause: the PC holds as for a hidden page.
EMSCRIPTEN_KEEPALIVE void web_paused(int paused) {
    g_paused = paused != 0;
    if (g_live) g_live->set_paused(g_paused);
}
EMSCRIPTEN_KEEPALIVE void web_audio_start(int sample_rate_hz) {
    if (sample_rate_hz <= 0) return;
    g_audio_rate_hz = sample_rate_hz;
    if (g_live) g_live->start_audio(static_cast<uint32_t>(sample_rate_hz));
}

}  // extern "C"

int main(int argc, char** argv) {
    // Emscripten starts with a umask that leaves new files no permissions at
    // all; a program is normally started with this one.
    umask(022);
    std::string script_path, wav_path;
    bool has_ticks = false;
    uint32_t ticks = 0;
    MachineConfig config;
    config.start_time_s = kFixedStartTimeS;  // as headless runs
    config.grants.child_processes = false;  // a web page starts no programs
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return fail(arg + " needs a value");
        const std::string value = argv[++i];
        char* end = nullptr;
        if (arg == "--script") {
            script_path = value;
        } else if (arg == "--wav") {
            wav_path = value;
        } else if (arg == "--ticks") {
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end || n > 0x7FFFFFFF) return fail("bad value '" + value + "' for --ticks");
            has_ticks = true;
            ticks = static_cast<uint32_t>(n);
        } else if (arg == "--start-time") {
            if (!start_time_parse(value, &config.start_time_s))
                return fail("bad value '" + value + "' for --start-time (YYYY-MM-DDTHH:MM:SS, years 1980-2099)");
        } else {
            return fail("unknown option '" + arg + "'");
        }
    }
    std::string error;
    // The help text that came with the site, unless the directory holds a newer one.
    if (!help_text_refresh(kHelpSource, error)) std::fprintf(stderr, "zarvok: %s\n", error.c_str());
    static Console console;  // the game's stack lives until the page ends
    if (script_path.empty()) {
        // Every file the game commits is stored in the browser at once; a save
        // re-reads the newest stored table under the lock the page's tabs share.
        host_write_set_commit_hook({.committed = [](const std::string& path) { page_store_file(path); }});
        host_write_set_lock_hooks(page_lock, [](const std::string&) { page_unlock(); });
        console.power_on(config);
        g_live = new WebPlayHost(console);  // lives until the page ends
        g_picture = &g_live->picture();
        g_picture->layout(g_area_w, g_area_h);
        g_live->set_hidden(g_hidden);
        g_live->set_paused(g_paused);
        if (g_audio_rate_hz) g_live->start_audio(static_cast<uint32_t>(g_audio_rate_hz));
        g_live->set_pad_layout(g_pad_layout);
        finish(g_live->run());
    }
    std::vector<ScriptCommand> script;
    if (!script_load(script_path, script, error)) return fail(error);
    console.power_on(config);
    auto* run = new WebScriptHost(console, script, has_ticks, ticks);  // lives until the page ends
    g_picture = &run->picture();
    g_picture->layout(g_area_w, g_area_h);
    if (!wav_path.empty() && !wav_open(wav_path, error)) return fail(error);
    if (wav_path.empty()) speaker_set_recording(false);  // nothing would ever drain the speaker's log
    finish(run->run());
}
