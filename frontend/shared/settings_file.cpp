/*
 * Reads, checks and writes the front end's settings, all from one table. A row gives a setting's
 * name, kind, limits and texts and, for single values, a pointer to the FrontendOptions member
 * that holds it, so the parser, the template and the help cannot list different settings. A file
 * goes from settings_load through settings_parse, line by line, to settings_apply, which finds the
 * row and stores the value by its kind. Key bindings and pad lines are added to lists instead of
 * replacing a value. Names and values quoted in errors pass through settings_shown first.
 */
#include "frontend/shared/settings_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "frontend/shared/input_script.h"
#include "frontend/shared/keymap_table.h"
#include "frontend/shared/pad_layout.h"
#include "frontend/shared/script.h"
#include "platform/host_file.h"

namespace {

using O = FrontendOptions;
using K = SettingKind;

// The order of --help, the template and the manual.
constexpr Setting kSettings[] = {
    {"scale", K::Number, 0, 16, {}, "N", nullptr, &O::scale,
     "open the window at N times 320 x 240, 0 for the largest that fits",
     "Window size at start: N times 320 x 240 (0 picks the largest that fits)."},
    {"fullscreen", K::Switch, 0, 0, {}, nullptr, &O::fullscreen, nullptr,
     "start fullscreen (Alt+Enter toggles)",
     "Start fullscreen (Alt+Enter toggles)."},
    {"pixel-exact", K::Switch, 0, 0, {}, nullptr, &O::pixel_exact, nullptr,
     "square pixels, integer scaling only",
     "Square pixels at whole multiples instead of the PC's 4:3 shape."},
    {"crt", K::Switch, 0, 0, {}, nullptr, &O::crt, nullptr,
     "CRT look: scanlines, softness, phosphor mask",
     "CRT look: scanlines that follow the picture's lines, a slight horizontal softness and a faint "
     "phosphor mask."},
    {"screenshot", K::Choice, 0, 0, {"screen", "window"}, nullptr, &O::screenshot_window, nullptr,
     "what F12 saves: the PC's screen or the picture as shown",
     "What F12 saves: the PC's screen (320 x 200, or 720 x 400 in text mode), or the picture as the "
     "window shows it."},
    {"pause-on-focus-loss", K::Switch, 0, 0, {}, nullptr, &O::pause_on_focus_loss, nullptr,
     "stop the PC, silent, while another window has the focus",
     "Stop the whole PC (time, game and sound) while another window has the focus; the game cannot "
     "tell. With no, it keeps running in the background."},
    {"audio-latency-ms", K::Number, 4, 100, {}, "N", nullptr, &O::audio_latency_ms,
     "sound queued ahead of the device, in milliseconds",
     "Sound queued ahead of the sound device, in milliseconds."},
    {"volume", K::Number, 0, 100, {}, "PERCENT", nullptr, &O::volume,
     "sound volume; Ctrl+Minus and Ctrl+Equals change it in play",
     "Sound volume, in percent of the speaker's full level. In the window Ctrl+Minus and Ctrl+Equals "
     "(or the keyboard's volume keys) turn it down and up by 10 for the session. Recordings of the "
     "sound (--wav) are always made at the full level."},
    {"clip-seconds", K::Number, 5, 600, {}, "N", nullptr, &O::clip_seconds,
     "how much of the session Shift+F12 saves as a video clip, in seconds",
     "How much of the session Shift+F12 saves as a video clip (WebM) in the videos directory, in seconds."},
    {"mono-window", K::Switch, 0, 0, {}, nullptr, &O::mono_window, nullptr,
     "show the monochrome screen in a second window",
     "Show the monochrome screen (the debug console's) in a second window."},
    {"dead-zone", K::Number, 0, 90, {}, "PERCENT", nullptr, &O::dead_zone_percent,
     "stick deflection counted as centred",
     "Stick deflection, in percent, that still counts as centred."},
    {"bind", K::Binding, 0, 0, {}, "'HOST PC'", nullptr, nullptr,
     "host key HOST sends PC key PC (script names; 'none')",
     "A host key sends a PC key: \"bind = W Up\". Keys are named as in input scripts (the key in that "
     "place of a PC keyboard), plus KP0..KP9, KPPeriod, KPEnter, KPPlus, KPMinus, KPStar, KPSlash, "
     "RCtrl, RAlt and Iso; \"none\" sends nothing; F12 cannot be bound. One line a key; unbound keys "
     "keep their place."},
    {"pad", K::Pad, 0, 0, {}, "'BUTTON KEY'", nullptr, nullptr,
     "game pad button BUTTON sends PC key KEY ('start', 'back', 'none')",
     "A game pad's button sends a PC key: \"pad = R F2\". Buttons: Up, Down, Left, Right (the D-pad; the "
     "left stick steers as it does), South, East, West, North (the face buttons), L, R, L2, R2, L3, R3, "
     "Start and Back. Keys are named as in input scripts; \"start\" is P in play and Enter in the menus, "
     "\"back\" is F1 when let go, or Esc with Start pressed while it is held; \"none\" sends nothing. "
     "Unnamed buttons keep the standard layout: the D-pad the arrow keys, South fire (Space), East the "
     "smart bomb (Enter), West hyperspace (Tab), L the hall of fame (F2)."},
};

// The match is exact, so a name in another case has to be lowered first, as settings_parse does.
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

// The returns use the comma operator: *out is set, then true is returned. For any other word *out
// stays as it was.
bool parse_switch(std::string_view v, bool* out) {
    const std::string l = lower(v);
    if (l == "yes" || l == "on" || l == "true" || l == "1") return *out = true, true;
    if (l == "no" || l == "off" || l == "false" || l == "0") return *out = false, true;
    return false;
}

// Six characters at most keep n below 1,000,000, so it cannot overflow before the range test. Only
// digits pass, so a sign is refused, and *out is written only for a number within min and max.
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

// Expects v already trimmed, as settings_apply does; a leading blank would make the host key
// empty. "W Up" has its gap at 1 and splits into host "W" and PC key "Up". With "none" key stays
// 0, the mark for a host key that sends nothing, which settings_template writes back as "none".
bool parse_binding(std::string_view v, KeyBinding* out, std::string& error) {
    const size_t gap = v.find_first_of(" \t");
    if (gap == std::string_view::npos) {
        error = "a binding is a host key and a PC key, as in \"bind = W Up\"";
        return false;
    }
    const std::string_view host = v.substr(0, gap), pc = trim(v.substr(gap));
    const int usage = settings_host_key(host);
    if (!usage) {
        error = "unknown host key '" + settings_shown(host) + "'";
        return false;
    }
    // Tested by usage and not by name, so the spelling or case in the file makes no difference.
    if (usage == 69) {  // F12's place
        error = "F12 takes the screenshots and cannot be bound";
        return false;
    }
    uint16_t key = 0;
    if (lower(pc) != "none" && !script_key_by_name(pc, &key)) {
        error = "unknown PC key '" + settings_shown(pc) + "'";
        return false;
    }
    *out = {usage, key};
    return true;
}

}  // namespace

// A variable that is set but empty counts as not set. With neither directory known the path is "",
// which settings_load takes as no file at all, without a message.
std::string settings_default_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/zarvok/zarvok.conf";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/zarvok/zarvok.conf";
    return "";
}

std::span<const Setting> settings_table() { return kSettings; }

std::string settings_value_text(const Setting& s) {
    switch (s.kind) {
        case K::Switch: return "";
        case K::Choice: return std::string(s.choices[0]) + "|" + s.choices[1];
        case K::Number:
        case K::Binding:
        case K::Pad: return s.value;
    }
    return "";
}

namespace {

// The row's member pointer picks the field of o to read. A choice is stored as a flag, false for
// the first word and true for the second: for screenshot, false gives "screen". Bindings and pad
// lines are lists with no single value, so settings_template writes them itself.
std::string value_of(const Setting& s, const FrontendOptions& o) {
    switch (s.kind) {
        case K::Switch: return o.*s.flag ? "yes" : "no";
        case K::Choice: return s.choices[o.*s.flag ? 1 : 0];
        case K::Number: return std::to_string(o.*s.number);
        case K::Binding:
        case K::Pad: return "";
    }
    return "";
}

// Appends text as lines of at most width columns, each starting with lead
// (the first with first_lead); a '\n' in text starts a new line.
void wrap(std::string& out, std::string_view text, std::string_view first_lead, std::string_view lead,
          size_t width) {
    const size_t start = out.size();
    std::string line(first_lead);
    bool empty = true;
    while (!text.empty()) {
        const size_t gap = text.find_first_of(" \n");
        const bool broken = gap != std::string_view::npos && text[gap] == '\n';
        const std::string_view word = text.substr(0, gap);
        text = gap == std::string_view::npos ? std::string_view() : text.substr(gap + 1);
        // The 1 is the blank before the word: at width 79, a line of 75 columns still takes a word
        // of three letters, but four would make 80 and start a new line. A word too long for any
        // line is not cut, as a line holding only its lead is not broken.
        if (!empty && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = lead;
            empty = true;
        }
        if (!empty) line += ' ';
        line += word;
        empty = false;
        if (broken) {
            out += line + "\n";
            line = lead;
            empty = true;
        }
    }
    // Comparing with start makes an empty text still write its first lead, while a text that ends
    // in '\n' gets no extra line.
    if (!empty || out.size() == start) out += line + "\n";
}

}  // namespace

std::string settings_default_text(const Setting& s) { return value_of(s, FrontendOptions{}); }

bool settings_known(std::string_view name) { return find(name) != nullptr; }

bool settings_is_switch(std::string_view name) {
    const Setting* s = find(name);
    return s && s->kind == K::Switch;
}

// Makes text fit to print in a message: control characters and bytes that are not valid UTF-8
// become \x and two hex digits, and the rest passes unchanged. An Escape byte, 1B, comes out as
// \x1b.
std::string settings_shown(std::string_view text) {
    std::string r;
    const auto escape = [&r](unsigned char c) {
        static const char kHex[] = "0123456789abcdef";
        r += "\\x";
        r += kHex[c >> 4];
        r += kHex[c & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) escape(c); else r += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence passes, unless it is a C1 control (U+0080..U+009F).
        const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        // Bytes F5 to FF fall into the three-byte case above, so c < 0xF5 refuses them here; stray
        // continuation bytes, C0 and C1 have n = 0. The length test comes first and keeps the loop
        // inside text when a sequence is cut short.
        bool whole = n > 0 && i + n <= text.size() && c < 0xF5;
        for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole && n == 3) {  // no overlong forms, no surrogates
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            whole = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0);
        }
        // After F0 a second byte below 90 would be an overlong form, and after F4 one from 90 up
        // would lie past U+10FFFF, the last code point.
        if (whole && n == 4) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            whole = !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 >= 0x90);
        }
        if (whole && n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) whole = false;
        if (!whole) {
            // Only the first byte is escaped and the scan goes on at the next one, so a broken
            // sequence does not swallow what follows it: C3 41 becomes \xc3A. The second byte of a
            // C1 control is then escaped on its own.
            escape(c);
            ++i;
            continue;
        }
        r.append(text.substr(i, n));
        i += n;
    }
    return r;
}

// The one place where a named value enters the options. On failure error is set and o is
// unchanged, because each kind is parsed into a local first and stored only when it passes. The
// name has to be in lower case already; the value may have blanks around it.
bool settings_apply(std::string_view name, std::string_view value, FrontendOptions& o, std::string& error) {
    const Setting* s = find(name);
    if (!s) {
        error = "unknown setting '" + settings_shown(name) + "'";
        return false;
    }
    value = trim(value);
    const std::string bad = "bad value '" + settings_shown(value) + "' for " + s->name;
    switch (s->kind) {
        case K::Switch: {
            bool v = false;
            if (!parse_switch(value, &v)) return error = bad + " (yes or no)", false;
            o.*s->flag = v;
            return true;
        }
        case K::Number: {
            int v = 0;
            if (!parse_number(value, s->min, s->max, &v))
                return error = bad + " (" + std::to_string(s->min) + " to " + std::to_string(s->max) + ")", false;
            o.*s->number = v;
            return true;
        }
        case K::Choice: {
            const std::string l = lower(value);
            if (l != s->choices[0] && l != s->choices[1])
                return error = bad + " (" + s->choices[0] + " or " + s->choices[1] + ")", false;
            o.*s->flag = l == s->choices[1];
            return true;
        }
        case K::Binding: {
            KeyBinding b;
            if (!parse_binding(value, &b, error)) return false;
            // Added at the end even if the host key is already in the list, so the order of the
            // lines is kept.
            o.bindings.push_back(b);
            return true;
        }
        case K::Pad: {
            // Checked on a scratch layout; the front end lays the lines over the standard one.
            PadLayout scratch;
            std::vector<std::string> errors;
            const std::string line(trim(value));
            // settings_template writes this line back to the file, where settings_parse would cut
            // it at either character.
            if (line.find_first_of("\n#") != std::string::npos) return error = "a pad line is one button and one key", false;
            pad_layout_parse("pad = " + line, scratch, errors);
            // Drops the message's first word, up to the first blank. Without a blank, npos + 1
            // wraps to 0 and the whole message is kept.
            if (!errors.empty()) return error = settings_shown(errors[0].substr(errors[0].find(' ') + 1)), false;
            o.pad.push_back(line);
            return true;
        }
    }
    return false;
}

// A bad line is reported and passed over, and the good ones before and after it still take effect.
// The key is lowered, so "Scale = 2" works, and only the first '=' splits the line. A '#' starts a
// comment wherever it stands, even inside a value.
void settings_parse(std::string_view text, FrontendOptions& o, std::vector<std::string>& errors) {
    int number = 0, bad = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        std::string error;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            error = "not a \"key = value\" line";
        else if (settings_apply(lower(trim(line.substr(0, eq))), line.substr(eq + 1), o, error))
            continue;
        // Bad lines past the limit are still counted, so that one closing message can tell how
        // many were left out.
        if (++bad <= kSettingsMaxErrors) errors.push_back("zarvok.conf:" + std::to_string(number) + ": " + error);
    }
    if (bad > kSettingsMaxErrors)
        errors.push_back("zarvok.conf: and " + std::to_string(bad - kSettingsMaxErrors) + " more bad lines");
}

// A missing file or an empty path is normal and gives no message; one that is there but cannot be
// read does. The text is parsed only after it has been read whole and found small enough, so a
// failure leaves o as it was.
void settings_load(const std::string& path, FrontendOptions& o, std::vector<std::string>& messages) {
    const std::string shown = settings_shown(path);
    HostRead found = HostRead::Missing;
    std::string why;
    FILE* f = path.empty() ? nullptr : host_open_read(path.c_str(), &found, &why);
    if (!f) {
        if (found == HostRead::Unreadable)
            messages.push_back("zarvok: cannot read " + shown + ": " + why + "; the settings stay as they are");
        return;
    }
    // One byte over the limit tells a file that is too large, however large it is.
    std::string text(kSettingsMaxFileBytes + 1, '\0');
    size_t got = 0;
    // fread may return less than asked, so the loop goes on until the buffer is full or nothing
    // more comes. A full buffer holds the one byte too many, and the size test below refuses it.
    for (size_t n; got < text.size() && (n = std::fread(text.data() + got, 1, text.size() - got, f)) > 0;) got += n;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        messages.push_back("zarvok: cannot read " + shown + "; the settings stay as they are");
        return;
    }
    if (got > kSettingsMaxFileBytes) {
        messages.push_back("zarvok: " + shown + " is larger than " + std::to_string(kSettingsMaxFileBytes / 1024) +
                           " KB; it is ignored and the settings stay as they are");
        return;
    }
    // Cuts off the unused zero bytes, which would otherwise be parsed as a last line.
    text.resize(got);
    settings_parse(text, o, messages);
}

// The result can be read back by settings_parse: explanations are comment lines and the values of
// o are "key = value" lines. An empty list of bindings or pad lines gets a commented example
// instead, which shows the form and changes nothing when read.
std::string settings_template(const FrontendOptions& o) {
    std::string t =
        "# Zarvok's desktop settings. One \"key = value\" a line; '#' starts a comment.\n"
        "# The command line's options of the same names win over these. The game's own\n"
        "# settings are environment variables (see the README).\n";
    for (const Setting& s : kSettings) {
        t += "\n";
        wrap(t, s.text, "# ", "# ", 79);
        if (s.kind == K::Pad) {
            if (o.pad.empty()) t += "# pad = R F2\n";
            for (const std::string& line : o.pad) t += "pad = " + line + "\n";
            continue;
        }
        if (s.kind != K::Binding) {
            t += std::string(s.name) + " = " + value_of(s, o) + "\n";
            continue;
        }
        if (o.bindings.empty()) t += "# bind = W Up\n";
        for (const KeyBinding& b : o.bindings) {
            // Key 0 is a binding to nothing. A key that has no script name is written as "none"
            // too.
            const char* pc = b.key ? script_key_name(b.key) : "none";
            t += "bind = " + settings_host_key_name(b.usage) + " " + (pc ? pc : "none") + "\n";
        }
    }
    return t;
}

std::string settings_help_entry(std::string head, std::string_view text) {
    constexpr size_t kColumn = 27;
    std::string out;
    // At least two blanks must part the head from the text in column 27, so a head longer than 25
    // gets a line of its own. "  --screenshot screen|window" has 28 characters and does; "
    // --pause-on-focus-loss" has 23 and shares its line.
    if (head.size() + 2 > kColumn) {
        out += head + "\n";
        head.clear();
    }
    head.resize(kColumn, ' ');
    wrap(out, text, head, std::string(kColumn, ' '), 79);
    return out;
}

std::string settings_help() {
    std::string out;
    for (const Setting& s : kSettings) {
        std::string head = "  --" + std::string(s.name);
        if (const std::string v = settings_value_text(s); !v.empty()) head += " " + v;
        std::string line = s.help;
        // The default comes from a fresh FrontendOptions, so the help follows a changed default by
        // itself. Only a switch that is on by default gets a remark.
        const std::string def = settings_default_text(s);
        if (s.kind == K::Number)
            line += " (" + std::to_string(s.min) + "-" + std::to_string(s.max) + ", default " + def + ")";
        else if (s.kind == K::Choice)
            line += " (default " + def + ")";
        else if (s.kind == K::Switch && def == "yes")
            line += " (on unless =no)";
        out += settings_help_entry(head, line);
    }
    return out;
}

// The extra names are tried first. Any other name is looked up as a script key, and the usages are
// then searched for the one that sends this key; the lowest wins if several do. The search starts
// at 1 because 0 is the answer for an unknown name.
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

// The way back from settings_host_key, with the extra names first again; "?" stands for a usage
// without a name.
std::string settings_host_key_name(int usage) {
    for (const HostKey& k : kHostKeys)
        if (k.usage == usage) return k.name;
    const char* name = script_key_name(keymap_set1_key(usage, false));
    return name ? name : "?";
}
