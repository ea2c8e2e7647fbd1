#include "frontend/shared/settings_file.h"

#include <cctype>
#include <cstdlib>

#include "frontend/shared/input_script.h"
#include "frontend/shared/keymap_table.h"
#include "frontend/shared/script.h"

namespace {

enum class Kind { Switch, Number, Choice, Binding };

struct Setting {
    const char* name;
    Kind kind;
    int min, max;            // Number
    const char* choices[3];  // Choice: the false and the true value
    const char* comment;
};

// The order of the template.
constexpr Setting kSettings[] = {
    {"scale", Kind::Number, 0, 16, {}, "Window size at start: N times 320 x 240 (0 picks the largest that fits)."},
    {"fullscreen", Kind::Switch, 0, 0, {}, "Start fullscreen (Alt+Enter toggles)."},
    {"pixel-exact", Kind::Switch, 0, 0, {}, "Square pixels at whole multiples instead of the PC's 4:3 shape."},
    {"crt", Kind::Switch, 0, 0, {}, "CRT look: scanlines, a slight horizontal softness and a faint phosphor mask."},
    {"screenshot", Kind::Choice, 0, 0, {"screen", "window"},
     "What F12 saves: the PC's screen (320 x 200 or 720 x 400), or the picture as the window shows it."},
    {"pause-on-focus-loss", Kind::Switch, 0, 0, {},
     "Stop the whole PC (time, game and sound) while the window is in the background."},
    {"audio-latency-ms", Kind::Number, 4, 100, {}, "Sound queued ahead of the sound device, in milliseconds."},
    {"mono-window", Kind::Switch, 0, 0, {}, "Show the monochrome screen (the debug console's) in a second window."},
    {"dead-zone", Kind::Number, 0, 90, {}, "Stick deflection, in percent, that still counts as centred."},
    {"bind", Kind::Binding, 0, 0, {},
     "A host key sends a PC key: \"bind = W Up\". Keys are named as in input scripts (the key in that\n"
     "# place of a PC keyboard), plus KP0..KP9, KPPeriod, KPEnter, KPPlus, KPMinus, KPStar, KPSlash,\n"
     "# RCtrl, RAlt and Iso; \"none\" sends nothing. One line a key; unbound keys keep their place."},
};

const Setting* find(std::string_view name) {
    for (const Setting& s : kSettings)
        if (name == s.name) return &s;
    return nullptr;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool parse_switch(std::string_view v, bool* out) {
    const std::string l = lower(v);
    if (l == "yes" || l == "on" || l == "true" || l == "1") return *out = true, true;
    if (l == "no" || l == "off" || l == "false" || l == "0") return *out = false, true;
    return false;
}

bool parse_number(std::string_view v, int min, int max, int* out) {
    if (v.empty() || v.size() > 6) return false;
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < min || n > max) return false;
    *out = n;
    return true;
}

bool* switch_field(std::string_view name, FrontendOptions& o) {
    if (name == "fullscreen") return &o.fullscreen;
    if (name == "pixel-exact") return &o.pixel_exact;
    if (name == "crt") return &o.crt;
    if (name == "pause-on-focus-loss") return &o.pause_on_focus_loss;
    if (name == "mono-window") return &o.mono_window;
    return nullptr;
}

int* number_field(std::string_view name, FrontendOptions& o) {
    if (name == "scale") return &o.scale;
    if (name == "audio-latency-ms") return &o.audio_latency_ms;
    if (name == "dead-zone") return &o.dead_zone_percent;
    return nullptr;
}

struct HostKey {
    const char* name;
    int usage;
};
// Host keys that no script key name reaches.
constexpr HostKey kHostKeys[] = {
    {"KP1", 89}, {"KP2", 90}, {"KP3", 91}, {"KP4", 92}, {"KP5", 93}, {"KP6", 94}, {"KP7", 95},
    {"KP8", 96}, {"KP9", 97}, {"KP0", 98}, {"KPPeriod", 99}, {"KPEnter", 88}, {"KPPlus", 87},
    {"KPMinus", 86}, {"KPStar", 85}, {"KPSlash", 84}, {"RCtrl", 228}, {"RAlt", 230}, {"Iso", 100},
};

bool parse_binding(std::string_view v, KeyBinding* out, std::string& error) {
    const size_t gap = v.find_first_of(" \t");
    if (gap == std::string_view::npos) {
        error = "a binding is a host key and a PC key, as in \"bind = W Up\"";
        return false;
    }
    const std::string_view host = v.substr(0, gap), pc = trim(v.substr(gap));
    const int usage = settings_host_key(host);
    if (!usage) {
        error = "unknown host key '" + std::string(host) + "'";
        return false;
    }
    if (usage == 69) {  // F12's place
        error = "F12 takes the screenshots and cannot be bound";
        return false;
    }
    uint16_t key = 0;
    if (lower(pc) != "none" && !script_key_by_name(pc, &key)) {
        error = "unknown PC key '" + std::string(pc) + "'";
        return false;
    }
    *out = {usage, key};
    return true;
}

}  // namespace

std::string settings_default_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/zarvok/zarvok.conf";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/zarvok/zarvok.conf";
    return "";
}

bool settings_known(std::string_view name) { return find(name) != nullptr; }

bool settings_is_switch(std::string_view name) {
    const Setting* s = find(name);
    return s && s->kind == Kind::Switch;
}

bool settings_apply(std::string_view name, std::string_view value, FrontendOptions& o, std::string& error) {
    const Setting* s = find(name);
    if (!s) {
        error = "unknown setting '" + std::string(name) + "'";
        return false;
    }
    value = trim(value);
    const std::string bad = "bad value '" + std::string(value) + "' for " + s->name;
    switch (s->kind) {
        case Kind::Switch: {
            bool v = false;
            if (!parse_switch(value, &v)) return error = bad + " (yes or no)", false;
            *switch_field(name, o) = v;
            return true;
        }
        case Kind::Number: {
            int v = 0;
            if (!parse_number(value, s->min, s->max, &v))
                return error = bad + " (" + std::to_string(s->min) + " to " + std::to_string(s->max) + ")", false;
            *number_field(name, o) = v;
            return true;
        }
        case Kind::Choice: {
            const std::string l = lower(value);
            if (l != s->choices[0] && l != s->choices[1])
                return error = bad + " (" + s->choices[0] + " or " + s->choices[1] + ")", false;
            o.screenshot_window = l == s->choices[1];
            return true;
        }
        case Kind::Binding: {
            KeyBinding b;
            if (!parse_binding(value, &b, error)) return false;
            o.bindings.push_back(b);
            return true;
        }
    }
    return false;
}

void settings_parse(std::string_view text, FrontendOptions& o, std::vector<std::string>& errors) {
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        const std::string where = "zarvok.conf:" + std::to_string(number) + ": ";
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            errors.push_back(where + "not a \"key = value\" line");
            continue;
        }
        const std::string name = lower(trim(line.substr(0, eq)));
        std::string error;
        if (!settings_apply(name, line.substr(eq + 1), o, error)) errors.push_back(where + error);
    }
}

std::string settings_template(const FrontendOptions& o) {
    FrontendOptions copy = o;
    std::string t =
        "# Zarvok's desktop settings. One \"key = value\" a line; '#' starts a comment.\n"
        "# The command line's options of the same names win over these. The game's own\n"
        "# settings are environment variables (see the README).\n";
    for (const Setting& s : kSettings) {
        t += "\n# " + std::string(s.comment) + "\n";
        switch (s.kind) {
            case Kind::Switch: t += std::string(s.name) + " = " + (*switch_field(s.name, copy) ? "yes" : "no") + "\n"; break;
            case Kind::Number: t += std::string(s.name) + " = " + std::to_string(*number_field(s.name, copy)) + "\n"; break;
            case Kind::Choice: t += std::string(s.name) + " = " + s.choices[o.screenshot_window ? 1 : 0] + "\n"; break;
            case Kind::Binding:
                if (o.bindings.empty()) t += "# bind = W Up\n";
                for (const KeyBinding& b : o.bindings) {
                    const char* pc = b.key ? script_key_name(b.key) : "none";
                    t += "bind = " + settings_host_key_name(b.usage) + " " + (pc ? pc : "none") + "\n";
                }
                break;
        }
    }
    return t;
}

int settings_host_key(std::string_view name) {
    const std::string l = lower(name);
    for (const HostKey& k : kHostKeys)
        if (l == lower(k.name)) return k.usage;
    uint16_t key = 0;
    if (!script_key_by_name(l, &key)) return 0;
    for (int usage = 1; usage < kKeymapUsages; ++usage)
        if (keymap_set1_key(usage, false) == key) return usage;
    return 0;
}

std::string settings_host_key_name(int usage) {
    for (const HostKey& k : kHostKeys)
        if (k.usage == usage) return k.name;
    const char* name = script_key_name(keymap_set1_key(usage, false));
    return name ? name : "?";
}
