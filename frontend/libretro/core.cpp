// The libretro core: the console driven a 60th of a second at a time by a
// front end that owns the process, its window, its sound and its pads.
//
//   retro_run ──> input polled ──> scheduled for the next tick boundary
//             ──> console.advance(frame k's machine time, k / 60 s exactly)
//             ──> the picture (or a dupe) and the frame's 800 samples
//
// Input goes in at tick boundaries, where a script's commands go in: the game
// reads its keys once a tick, so nothing is seen later, and a run with the same
// input is the run a headless script of those ticks gives.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/libretro/libretro_api.h"
#include "frontend/shared/console.h"
#include "frontend/shared/data_dir.h"
#include "frontend/shared/keymap_table.h"
#include "frontend/shared/pad_layout.h"
#include "frontend/shared/screen_picture.h"
#include "frontend/shared/speaker_synth.h"
#include "frontend/shared/start_time.h"
#include "platform/cpu.h"
#include "platform/host_file.h"
#include "platform/vga.h"

// The help text built into the core, for a front end with none in its system directory.
extern "C" const char zvk_builtin_help[];
extern "C" const char zvk_builtin_help_end[];
asm(".pushsection .rodata\n"
    ".hidden zvk_builtin_help\n.globl zvk_builtin_help\nzvk_builtin_help:\n"
    ".incbin \"" ZVK_HELP_FILE "\"\n"
    ".hidden zvk_builtin_help_end\n.globl zvk_builtin_help_end\nzvk_builtin_help_end:\n"
    ".popsection\n");

namespace {

constexpr unsigned kFps = 60;
constexpr uint32_t kSampleRateHz = 48000;
constexpr int kDeadZonePercent = 15;
// VGA text blinks over 16 of its 70 Hz frames on, 16 off.
constexpr uint64_t kBlinkNs = 228'571'429;
const char* const kPadFileName = "zarvok-pad.txt";

struct Core {
    lr::EnvironmentFn env = nullptr;
    lr::VideoRefreshFn video = nullptr;
    lr::AudioSampleFn audio_sample = nullptr;
    lr::AudioSampleBatchFn audio_batch = nullptr;
    lr::InputPollFn poll = nullptr;
    lr::InputStateFn input = nullptr;
    lr::LogPrintf log = nullptr;

    std::unique_ptr<Console> console;
    bool loaded = false, shutdown_asked = false, can_dupe = false;
    std::string save_dir, system_dir;
    bool sound = true, fixed_clock = false;
    std::string layout_name = "standard";

    uint64_t runs = 0;  // since power-on: the machine time is runs / 60 s
    bool in_run = false;  // inside retro_run, on the front end's thread
    ConsoleFrame frame;
    ScreenPicture picture;
    bool picture_shown = false;
    int blink_phase = -1;

    SpeakerStream speaker;
    std::vector<int16_t> mono, stereo;

    PadMapper pad;
    std::vector<InputEvent> events;
    std::mutex keys_mutex;  // the keyboard callback may come from another thread
    std::vector<InputEvent> keys;
    bool ctrl_left = false, ctrl_right = false;
    int mouse_x = 160, mouse_y = 100;
    bool mouse_buttons[2] = {};
    int stick_x = 50, stick_y = 50;  // no stick event until it moves off the centre
};
Core g;

// The process's signals are the front end's: while the PC runs, SIGXFSZ is
// blocked on this thread, so a write past the file-size limit fails (EFBIG)
// instead of ending the front end; one left pending is taken before the
// front end has its thread back.
class SignalGuard {
public:
    SignalGuard() {
        sigemptyset(&xfsz_);
        sigaddset(&xfsz_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &xfsz_, &old_);
    }
    ~SignalGuard() {
        const timespec none{0, 0};
        while (sigtimedwait(&xfsz_, nullptr, &none) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;

private:
    sigset_t xfsz_, old_;
};

void say(lr::LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void say(lr::LogLevel level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g.log) g.log(level, "%s\n", text);
    else std::fprintf(stderr, "zarvok: %s\n", text);
}

std::string env_dir(unsigned cmd) {
    const char* dir = nullptr;
    return g.env && g.env(cmd, &dir) && dir && *dir ? std::string(dir) : std::string();
}

// The options: defaults first.
struct OptionDef {
    const char* key;
    const char* desc;
    const char* info;
    std::vector<std::pair<const char*, const char*>> values;  // value, label
};
const std::vector<OptionDef>& options() {
    static const std::string clock_info = "The host's local time, or a fixed date (" +
                                          start_time_text(kFixedStartTimeS) +
                                          ") so that recorded input plays back the same.";
    static const std::vector<OptionDef> defs = {
        {"zarvok_sound", "Sound at start", "The PC speaker on or off when the game starts (F5 switches it in play).",
         {{"on", "On"}, {"off", "Off"}}},
        {"zarvok_pad_layout", "Pad layout",
         "Which buttons do what. 'From file' reads zarvok-pad.txt in the save directory: one 'pad = BUTTON KEY' a "
         "line (buttons Up Down Left Right South East West North L R L2 R2 L3 R3 Start Back).",
         {{"standard", "Bottom fires, right bombs, left hyperspace"},
          {"swapped", "Right fires, bottom bombs, top hyperspace"},
          {"file", "From file"}}},
        {"zarvok_clock", "PC clock at power-on",
         clock_info.c_str(),
         {{"host", "Host time"}, {"fixed", "Fixed"}}},
    };
    return defs;
}

const char* option_value(const char* key) {
    lr::Variable v{key, nullptr};
    return g.env && g.env(lr::kEnvGetVariable, &v) && v.value ? v.value : nullptr;
}

void declare_options() {
    unsigned version = 0;
    if (g.env(lr::kEnvGetCoreOptionsVersion, &version) && version >= 2) {
        static std::vector<lr::CoreOptionV2Definition> defs;
        static lr::CoreOptionV2Category none[1] = {};
        defs.assign(options().size() + 1, lr::CoreOptionV2Definition{});
        for (size_t i = 0; i < options().size(); ++i) {
            const OptionDef& o = options()[i];
            defs[i].key = o.key;
            defs[i].desc = o.desc;
            defs[i].info = o.info;
            for (size_t j = 0; j < o.values.size(); ++j) defs[i].values[j] = {o.values[j].first, o.values[j].second};
            defs[i].default_value = o.values[0].first;
        }
        static lr::CoreOptionsV2 v2;
        v2 = {none, defs.data()};
        if (g.env(lr::kEnvSetCoreOptionsV2, &v2)) return;
    }
    static std::vector<std::string> texts;
    static std::vector<lr::Variable> vars;
    texts.clear();
    vars.clear();
    for (const OptionDef& o : options()) {
        std::string t = std::string(o.desc) + "; ";
        for (size_t j = 0; j < o.values.size(); ++j) t += (j ? "|" : "") + std::string(o.values[j].first);
        texts.push_back(t);
    }
    for (size_t i = 0; i < options().size(); ++i) vars.push_back({options()[i].key, texts[i].c_str()});
    vars.push_back({nullptr, nullptr});
    g.env(lr::kEnvSetVariables, vars.data());
}

// What each pad button does now, for the front end's list of controls.
void declare_inputs(const PadLayout& layout) {
    static const unsigned kIds[kPadButtons] = {lr::kJoyUp, lr::kJoyDown, lr::kJoyLeft, lr::kJoyRight,
                                               lr::kJoyB,  lr::kJoyA,    lr::kJoyY,    lr::kJoyX,
                                               lr::kJoyL,  lr::kJoyR,    lr::kJoyL2,   lr::kJoyR2,
                                               lr::kJoyL3, lr::kJoyR3,   lr::kJoyStart, lr::kJoySelect};
    static std::vector<std::string> texts;
    static std::vector<lr::InputDescriptor> list;
    texts.clear();
    texts.reserve(kPadButtons + 1);  // the list points into these: no reallocation
    list.clear();
    auto said = [](const PadAction& a) -> std::string {
        using K = PadAction::Kind;
        if (a.kind == K::Start) return "Pause (P) / OK (Enter)";
        if (a.kind == K::Back) return "Help (F1); with Start: quit (Esc)";
        static const std::pair<const char*, const char*> kMeaning[] = {
            {"Up", "Climb"},           {"Down", "Dive"},           {"Left", "Turn / thrust left"},
            {"Right", "Turn / thrust right"}, {"Space", "Fire"},   {"Enter", "Smart bomb"},
            {"Tab", "Hyperspace"},     {"F2", "Hall of fame"},     {"P", "Pause"},
            {"F1", "Help"},            {"Esc", "Quit"},
        };
        const std::string key = pad_action_text(a);
        for (const auto& [name, meaning] : kMeaning)
            if (key == name) return std::string(meaning) + " (" + key + ")";
        return key;
    };
    for (int b = 0; b < kPadButtons; ++b)
        if (layout.actions[b].kind != PadAction::Kind::None) texts.push_back(said(layout.actions[b]));
        else texts.emplace_back();
    for (int b = 0; b < kPadButtons; ++b)
        if (!texts[b].empty()) list.push_back({0, lr::kDeviceJoypad, 0, kIds[b], texts[b].c_str()});
    texts.push_back("Joystick (after J)");
    list.push_back({0, lr::kDeviceAnalog, lr::kAnalogLeft, lr::kAnalogX, texts.back().c_str()});
    list.push_back({0, lr::kDeviceAnalog, lr::kAnalogLeft, lr::kAnalogY, texts.back().c_str()});
    list.push_back({0, 0, 0, 0, nullptr});
    g.env(lr::kEnvSetInputDescriptors, list.data());
}

std::string read_small_file(const std::string& path) {
    std::string text;
    if (FILE* f = host_open_read(path.c_str())) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 65536;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

void apply_layout() {
    PadLayout layout;
    if (!pad_layout_named(g.layout_name, layout)) pad_layout_named("standard", layout);
    if (g.layout_name == "file" && !g.save_dir.empty()) {
        pad_layout_named("standard", layout);
        const std::string path = g.save_dir + "/" + kPadFileName;
        const std::string text = read_small_file(path);
        if (text.empty()) {
            // A template to change: the standard layout, every button a line.
            const std::string t = "# Zarvok's pad: one 'pad = BUTTON KEY' a line; KEY is a key name, start, back or none.\n" +
                                  pad_layout_text(layout);
            std::string why;
            if (!host_write_file(path, t.data(), t.size(), why)) say(lr::kLogWarn, "%s", host_write_error(path, why).c_str());
        } else {
            std::vector<std::string> errors;
            pad_layout_parse(text, layout, errors);
            for (const std::string& e : errors) say(lr::kLogWarn, "%s:%s", path.c_str(), e.c_str());
        }
    }
    g.events.clear();
    g.pad.set_layout(layout, g.events);
    declare_inputs(layout);
}

void read_options(bool at_power_on) {
    if (at_power_on) {
        if (const char* v = option_value("zarvok_sound")) g.sound = std::strcmp(v, "off") != 0;
        if (const char* v = option_value("zarvok_clock")) g.fixed_clock = std::strcmp(v, "fixed") == 0;
    }
    std::string layout = g.layout_name;
    if (const char* v = option_value("zarvok_pad_layout")) layout = v;
    // At power-on the layout is applied once the PC is on (its file may be written, by the PC's rules).
    if (!at_power_on && layout != g.layout_name) {
        g.layout_name = layout;
        apply_layout();
    }
    g.layout_name = layout;
}

// The help text in the save directory: the system directory's copy when it
// has one, else the core's own when there is none yet.
void place_help_text() {
    if (g.save_dir.empty()) return;
    std::string error;
    const std::string installed = g.system_dir.empty() ? "" : g.system_dir + "/zarvok/readme.zvk";
    if (!installed.empty() && access(installed.c_str(), F_OK) == 0) {
        if (!help_text_refresh(installed, error, g.save_dir)) say(lr::kLogWarn, "%s", error.c_str());
        return;
    }
    const std::string target = g.save_dir + "/readme.zvk";
    if (access(target.c_str(), F_OK) == 0) return;
    std::string why;
    if (!host_write_file(target, zvk_builtin_help, static_cast<size_t>(zvk_builtin_help_end - zvk_builtin_help), why))
        say(lr::kLogWarn, "%s", host_write_error(target, why).c_str());
}

void power_on() {
    read_options(true);
    MachineConfig config;
    config.realtime = false;  // the front end paces the frames
    config.start_time_s = g.fixed_clock ? kFixedStartTimeS : start_time_host_now();
    config.echo_console = false;
    config.grants = {false, false, false, false};
    config.environment = {std::string("PXVSOUND=") + (g.sound ? "1" : "0")};
    config.directory = g.save_dir;
    g.console->power_on(config);
    apply_layout();
    place_help_text();
    g.runs = 0;
    g.picture_shown = false;
    g.blink_phase = -1;
    g.shutdown_asked = false;
    g.mouse_x = 160;
    g.mouse_y = 100;
    g.mouse_buttons[0] = g.mouse_buttons[1] = false;
    g.stick_x = g.stick_y = 50;
    speaker_stream_begin(g.speaker, kSampleRateHz, 0);
    say(lr::kLogInfo, "power on: save directory '%s', sound %s, pad layout %s, clock %s", g.save_dir.c_str(),
        g.sound ? "on" : "off", g.layout_name.c_str(), g.fixed_clock ? "fixed" : "host");
}

uint64_t run_target_ns(uint64_t runs) { return runs * 1'000'000'000ull / kFps; }

// Keyboard codes by the USB usage of the key in that place.
int usage_of(unsigned k) {
    if (k >= lr::kKeyA && k <= lr::kKeyZ) return 4 + static_cast<int>(k - lr::kKeyA);
    if (k >= '1' && k <= '9') return 30 + static_cast<int>(k - '1');
    if (k == lr::kKey0) return 39;
    if (k >= lr::kKeyF1 && k <= lr::kKeyF12) return 58 + static_cast<int>(k - lr::kKeyF1);
    if (k >= lr::kKeyKp0 + 1 && k <= lr::kKeyKp9) return 89 + static_cast<int>(k - lr::kKeyKp0 - 1);
    static const std::pair<unsigned, int> kOthers[] = {
        {lr::kKeyReturn, 40},      {lr::kKeyEscape, 41},    {lr::kKeyBackspace, 42},    {lr::kKeyTab, 43},
        {lr::kKeySpace, 44},       {lr::kKeyMinus, 45},     {lr::kKeyEquals, 46},       {lr::kKeyLeftBracket, 47},
        {lr::kKeyRightBracket, 48}, {lr::kKeyBackslash, 49}, {lr::kKeySemicolon, 51},   {lr::kKeyQuote, 52},
        {lr::kKeyBackquote, 53},   {lr::kKeyComma, 54},     {lr::kKeyPeriod, 55},       {lr::kKeySlash, 56},
        {lr::kKeyCapsLock, 57},    {lr::kKeyScrollLock, 71}, {lr::kKeyPause, kUsagePause}, {lr::kKeyInsert, 73},
        {lr::kKeyHome, 74},        {lr::kKeyPageUp, 75},    {lr::kKeyDelete, 76},       {lr::kKeyEnd, 77},
        {lr::kKeyPageDown, 78},    {lr::kKeyRight, 79},     {lr::kKeyLeft, 80},         {lr::kKeyDown, 81},
        {lr::kKeyUp, 82},          {lr::kKeyNumLock, 83},   {lr::kKeyKpDivide, 84},     {lr::kKeyKpMultiply, 85},
        {lr::kKeyKpMinus, 86},     {lr::kKeyKpPlus, 87},    {lr::kKeyKpEnter, 88},      {lr::kKeyKp0, 98},
        {lr::kKeyKpPeriod, 99},    {lr::kKeyLCtrl, 224},    {lr::kKeyLShift, 225},      {lr::kKeyLAlt, 226},
        {lr::kKeyRCtrl, 228},      {lr::kKeyRShift, 229},   {lr::kKeyRAlt, 230},
    };
    for (const auto& [code, usage] : kOthers)
        if (code == k) return usage;
    return -1;
}

void on_key(bool down, unsigned keycode, uint32_t, uint16_t) {
    const int usage = usage_of(keycode);
    if (usage < 0) return;
    std::lock_guard<std::mutex> lock(g.keys_mutex);
    if (keycode == lr::kKeyLCtrl) g.ctrl_left = down;
    if (keycode == lr::kKeyRCtrl) g.ctrl_right = down;
    const uint16_t key = keymap_set1_key(usage, g.ctrl_left || g.ctrl_right);
    if (!key) return;
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = key;
    e.down = down;
    g.keys.push_back(e);
}

// This run's input, into the console at the first tick boundary after the
// machine time the run starts from (where a script's command of that tick goes in).
void take_input() {
    if (g.poll) g.poll();
    Console& c = *g.console;
    auto in = [](unsigned device, unsigned index, unsigned id) -> int {
        return g.input ? g.input(0, device, index, id) : 0;
    };
    static const unsigned kIds[kPadButtons] = {lr::kJoyUp, lr::kJoyDown, lr::kJoyLeft, lr::kJoyRight,
                                               lr::kJoyB,  lr::kJoyA,    lr::kJoyY,    lr::kJoyX,
                                               lr::kJoyL,  lr::kJoyR,    lr::kJoyL2,   lr::kJoyR2,
                                               lr::kJoyL3, lr::kJoyR3,   lr::kJoyStart, lr::kJoySelect};
    uint32_t held = 0;
    for (int b = 0; b < kPadButtons; ++b)
        if (in(lr::kDeviceJoypad, 0, kIds[b])) held |= 1u << b;
    const int ax = in(lr::kDeviceAnalog, lr::kAnalogLeft, lr::kAnalogX);
    const int ay = in(lr::kDeviceAnalog, lr::kAnalogLeft, lr::kAnalogY);
    held |= pad_stick_bits(ax, ay);
    std::vector<InputEvent>& events = g.events;
    g.pad.update(held, !pc_keyboard_vector_is_bios(), events);
    {
        std::lock_guard<std::mutex> lock(g.keys_mutex);
        events.insert(events.end(), g.keys.begin(), g.keys.end());
        g.keys.clear();
    }
    const int sx = keymap_axis_percent(ax, kDeadZonePercent), sy = keymap_axis_percent(ay, kDeadZonePercent);
    if (sx != g.stick_x || sy != g.stick_y) {
        g.stick_x = sx;
        g.stick_y = sy;
        InputEvent e;
        e.kind = InputEvent::Kind::Stick;
        e.a = sx;
        e.b = sy;
        events.push_back(e);
    }
    const int dx = in(lr::kDeviceMouse, 0, lr::kMouseX), dy = in(lr::kDeviceMouse, 0, lr::kMouseY);
    if (dx || dy) {
        g.mouse_x = std::clamp(g.mouse_x + dx, 0, 319);
        g.mouse_y = std::clamp(g.mouse_y + dy, 0, 199);
        InputEvent e;
        e.kind = InputEvent::Kind::MouseMove;
        e.a = g.mouse_x;
        e.b = g.mouse_y;
        events.push_back(e);
    }
    for (int button = 0; button < 2; ++button) {
        const bool down = in(lr::kDeviceMouse, 0, button ? lr::kMouseRight : lr::kMouseLeft) != 0;
        if (down == g.mouse_buttons[button]) continue;
        g.mouse_buttons[button] = down;
        InputEvent e;
        e.kind = InputEvent::Kind::MouseButton;
        e.a = button;
        e.down = down;
        events.push_back(e);
    }
    if (events.empty()) return;
    // The tick in progress at this run's start (machine time runs / 60 s), and the next boundary.
    const uint64_t from = run_target_ns(g.runs);
    uint32_t tick = c.tick();
    while (tick > 0 && c.tick_start_ns(tick) > from) --tick;
    for (const InputEvent& e : events) {
        ScriptCommand cmd;
        if (console_script_command(e, cmd)) {
            cmd.tick = tick + 1;
            c.schedule(cmd);
        } else {
            console_apply(e);
        }
    }
    events.clear();
}

void hand_frame() {
    Console& c = *g.console;
    const bool changed = c.take_frame(g.frame);
    const bool text = g.frame.mode != kModeGraphics;
    const int phase = static_cast<int>(c.now_ns() / kBlinkNs % 2);
    bool draw = changed || !g.picture_shown;
    if (text && phase != g.blink_phase) draw = true;
    if (draw) {
        if (text) {
            const TextCursor cursor = text_cursor(g.frame.cursor_shape, g.frame.cursor_column, g.frame.cursor_row);
            screen_picture_text(g.frame.cells, g.frame.dac, cursor, phase == 0, g.picture);
            g.blink_phase = phase;
        } else {
            const bool all = g.frame.all_changed || !g.picture_shown || g.picture.w != 320;
            uint8_t rows[200];
            for (int y = 0; y < 200; ++y) rows[y] = g.frame.rows_changed[y];
            screen_picture_graphics(g.frame.pixels, g.frame.dac, g.picture, all ? nullptr : rows);
        }
    }
    if (!draw && g.can_dupe) {
        g.video(nullptr, static_cast<unsigned>(g.picture.w), static_cast<unsigned>(g.picture.h),
                static_cast<size_t>(g.picture.w) * 4);
        return;
    }
    g.picture_shown = true;
    g.video(g.picture.pixels.data(), static_cast<unsigned>(g.picture.w), static_cast<unsigned>(g.picture.h),
            static_cast<size_t>(g.picture.w) * 4);
}

void hand_sound(uint64_t end_ns) {
    g.mono.clear();
    speaker_stream_render(g.speaker, end_ns, g.mono);
    g.stereo.resize(g.mono.size() * 2);
    for (size_t i = 0; i < g.mono.size(); ++i) g.stereo[2 * i] = g.stereo[2 * i + 1] = g.mono[i];
    if (g.audio_batch) {
        for (size_t done = 0; done < g.mono.size();) {
            const size_t n = g.audio_batch(g.stereo.data() + 2 * done, g.mono.size() - done);
            if (n == 0) break;  // a front end that takes no more this run
            done += n;
        }
    } else if (g.audio_sample) {
        for (int16_t s : g.mono) g.audio_sample(s, s);
    }
}

// The game's own end: the front end is asked to close the core; until it
// does, the last picture stays and the sound is silence.
void game_over() {
    if (g.shutdown_asked) return;
    g.shutdown_asked = true;
    say(lr::kLogInfo, "the game ended (status %d): asking the front end to close the core", g.console->end().status);
    machine_stop();
    if (g.env) g.env(lr::kEnvShutdown, nullptr);
}

}  // namespace

void retro_set_environment(lr::EnvironmentFn fn) {
    g.env = fn;
    bool no_game = true;
    fn(lr::kEnvSetSupportNoGame, &no_game);
    declare_options();
}
void retro_set_video_refresh(lr::VideoRefreshFn fn) { g.video = fn; }
void retro_set_audio_sample(lr::AudioSampleFn fn) { g.audio_sample = fn; }
void retro_set_audio_sample_batch(lr::AudioSampleBatchFn fn) { g.audio_batch = fn; }
void retro_set_input_poll(lr::InputPollFn fn) { g.poll = fn; }
void retro_set_input_state(lr::InputStateFn fn) { g.input = fn; }

void retro_init() {
    lr::LogCallback log{};
    g.log = g.env && g.env(lr::kEnvGetLogInterface, &log) ? log.log : nullptr;
    if (!g.console) g.console = std::make_unique<Console>();
}

void retro_deinit() {
    if (g.loaded) retro_unload_game();
    g.console.reset();
    g.log = nullptr;
}

unsigned retro_api_version() { return lr::kApiVersion; }

void retro_get_system_info(lr::SystemInfo* info) {
    *info = {};
    info->library_name = "Zarvok";
    info->library_version = ZARVOK_VERSION;
    info->valid_extensions = "";
    info->need_fullpath = false;
    info->block_extract = false;
}

// The base is the game's 320 x 200; text mode comes at its own 720 x 400
// (9 x 16 cells), which is the most the frame can be. Both fill a 4:3 screen.
void retro_get_system_av_info(lr::SystemAvInfo* info) {
    *info = {};
    info->geometry = {320, 200, static_cast<unsigned>(kTextWidthPx), static_cast<unsigned>(kTextHeightPx), 4.0f / 3.0f};
    info->timing = {static_cast<double>(kFps), static_cast<double>(kSampleRateHz)};
}

void retro_set_controller_port_device(unsigned, unsigned) {}

void retro_reset() {
    if (!g.loaded) return;
    SignalGuard guard;
    machine_stop();
    power_on();
}

bool retro_load_game(const lr::GameInfo*) {
    lr::PixelFormat format = lr::kPixelXRGB8888;
    if (!g.env(lr::kEnvSetPixelFormat, &format)) {
        say(lr::kLogError, "the front end cannot take XRGB8888 pictures");
        return false;
    }
    if (!g.console) retro_init();
    SignalGuard guard;
    bool dupe = false;
    g.can_dupe = g.env(lr::kEnvGetCanDupe, &dupe) && dupe;
    g.save_dir = env_dir(lr::kEnvGetSaveDirectory);
    g.system_dir = env_dir(lr::kEnvGetSystemDirectory);
    if (g.save_dir.empty()) g.save_dir = g.system_dir;
    if (g.save_dir.empty()) say(lr::kLogWarn, "no save directory: the hall of fame goes to the process's directory");
    lr::KeyboardCallback keyboard{on_key};
    g.env(lr::kEnvSetKeyboardCallback, &keyboard);
    power_on();
    host_write_set_commit_hook({.sync = [] { return g.in_run ? HostSync::Later : HostSync::Now; }});
    g.loaded = true;
    return true;
}

bool retro_load_game_special(unsigned, const lr::GameInfo*, size_t) { return false; }

// The player left in the middle: the game ends its own way (as a closed
// window ends it), with its files written, within a few seconds of machine time.
void retro_unload_game() {
    if (!g.loaded) return;
    SignalGuard guard;
    Console& c = *g.console;
    if (!c.ended()) {
        c.request_quit();
        const uint64_t limit = c.now_ns() + 10'000'000'000ull;
        while (c.advance(std::min<uint64_t>(limit, c.now_ns() + 100'000'000ull)) && c.now_ns() < limit) {
        }
    }
    machine_stop();
    host_write_wait_synced();
    host_write_set_commit_hook({});
    g.loaded = false;
}

void retro_run() {
    if (!g.loaded) return;
    bool updated = false;
    SignalGuard guard;
    if (g.env(lr::kEnvGetVariableUpdate, &updated) && updated) read_options(false);
    Console& c = *g.console;
    // The hall of fame's sync and rename leave this thread, so a run never waits on the disk.
    g.in_run = true;
    const uint64_t from = run_target_ns(g.runs);
    const uint64_t target = run_target_ns(g.runs + 1);
    if (!c.ended()) {
        take_input();
        if (!c.advance(target)) game_over();
    } else {
        game_over();
    }
    ++g.runs;
    g.in_run = false;
    hand_frame();
    if (c.ended()) {
        // Silence for the run, so the front end's sound keeps its pace.
        const size_t n = static_cast<size_t>((target * kSampleRateHz) / 1'000'000'000ull -
                                             (from * kSampleRateHz) / 1'000'000'000ull);
        g.stereo.assign(2 * n, 0);
        if (g.audio_batch && n) g.audio_batch(g.stereo.data(), n);
        return;
    }
    hand_sound(target);
}

// The machine's state is the game's own stack and the host's files; it is not
// saved or restored.
size_t retro_serialize_size() { return 0; }
bool retro_serialize(void*, size_t) { return false; }
bool retro_unserialize(const void*, size_t) { return false; }
void retro_cheat_reset() {}
void retro_cheat_set(unsigned, bool, const char*) {}
unsigned retro_get_region() { return 0; }  // NTSC: 60 frames a second
void* retro_get_memory_data(unsigned) { return nullptr; }
size_t retro_get_memory_size(unsigned) { return 0; }
