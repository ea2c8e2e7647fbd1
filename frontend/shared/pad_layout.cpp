/*
 * Turns a pad's button bits into keyboard press and release events by way of a table with one
 * action a button. The table comes from a built-in layout, can be overlaid line by line from text,
 * and is written out again as lines of the same form. The mapper compares each poll's bits with
 * the previous poll's, looks up the action of each changed button, and sends keys through a hold
 * count, so only the first press and the last release of a key become events. Start and Back also
 * keep state between polls, since holding one changes what the other sends.
 */
#include "frontend/shared/pad_layout.h"

#include <algorithm>
#include <cctype>

#include "frontend/shared/key_names.h"

namespace {

// The order must follow PadButton: button_by_name returns an index into this array as the button's
// number.
constexpr const char* kButtonNames[kPadButtons] = {"Up", "Down", "Left", "Right", "South", "East", "West", "North",
                                                   "L",  "R",    "L2",   "R2",    "L3",    "R3",   "Start", "Back"};

// The key names of each layout, by button, in the order of kButtonNames.
struct NamedLayout {
    const char* name;
    const char* keys[kPadButtons];
};
constexpr NamedLayout kLayouts[] = {
    {"standard", {"Up", "Down", "Left", "Right", "Space", "Enter", "Tab", "none",
                  "F2", "none", "none", "none", "none", "none", "start", "back"}},
    {"swapped", {"Up", "Down", "Left", "Right", "Enter", "Space", "none", "Tab",
                 "F2", "none", "none", "none", "none", "none", "start", "back"}},
};

bool same_text(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The fixed words are tried before the key names. When nothing matches, out is left as it was.
bool action_by_name(std::string_view name, PadAction& out) {
    using K = PadAction::Kind;
    if (same_text(name, "none")) out = {K::None, 0};
    else if (same_text(name, "start")) out = {K::Start, 0};
    else if (same_text(name, "back")) out = {K::Back, 0};
    else if (uint16_t key = 0; script_key_by_name(name, &key)) out = {K::Key, key};
    else return false;
    return true;
}

int button_by_name(std::string_view name) {
    // A second name for Back, accepted when reading only; the table is written with the name in
    // kButtonNames.
    if (same_text(name, "Select")) return static_cast<int>(PadButton::Back);
    for (int b = 0; b < kPadButtons; ++b)
        if (same_text(name, kButtonNames[b])) return b;
    return -1;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

constexpr uint16_t kKeyP = 0x19, kKeyEnter = 0x1C, kKeyEsc = 0x01, kKeyF1 = 0x3B;
constexpr uint32_t bit(PadButton b) { return 1u << static_cast<int>(b); }

}  // namespace

const char* pad_button_name(int button) { return button >= 0 && button < kPadButtons ? kButtonNames[button] : nullptr; }

bool pad_layout_named(std::string_view name, PadLayout& out) {
    for (const NamedLayout& l : kLayouts) {
        if (!same_text(name, l.name)) continue;
        // Goes through the same name lookup as a table read from text, so the built-in layouts
        // follow the same spelling rules.
        for (int b = 0; b < kPadButtons; ++b) action_by_name(l.keys[b], out.actions[b]);
        return true;
    }
    return false;
}

const std::vector<std::string>& pad_layout_names() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const NamedLayout& l : kLayouts) v.emplace_back(l.name);
        return v;
    }();
    return names;
}

void pad_layout_parse(std::string_view text, PadLayout& layout, std::vector<std::string>& errors) {
    int line_no = 0;
    while (!text.empty()) {
        // Without a final newline, find gives npos and the line runs to the end of the text.
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Skips the newline as well, but not past the end: for a last line of 5 characters without
        // one, end + 1 is 6 and is cut to 5.
        text.remove_prefix(std::min(end + 1, text.size()));
        // Counted before blank and comment lines are skipped, so the numbers in errors match the
        // lines of the text.
        ++line_no;
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const std::string where = std::to_string(line_no) + ": ";
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || !same_text(trim(line.substr(0, eq)), "pad")) {
            errors.push_back(where + "not a 'pad = BUTTON KEY' line");
            continue;
        }
        std::string_view rest = trim(line.substr(eq + 1));
        const size_t space = rest.find_first_of(" \t");
        if (space == std::string_view::npos) {
            errors.push_back(where + "'pad =' wants a button and a key");
            continue;
        }
        // rest is already trimmed, so a blank found inside it has something after it and key is
        // not empty here.
        const std::string_view button = rest.substr(0, space), key = trim(rest.substr(space));
        const int b = button_by_name(button);
        // Filled aside, so a bad line leaves the button's present action alone. When a button has
        // several good lines, the last one wins.
        PadAction action;
        if (b < 0) errors.push_back(where + "unknown button '" + std::string(button) + "'");
        else if (!action_by_name(key, action)) errors.push_back(where + "unknown key '" + std::string(key) + "'");
        else layout.actions[b] = action;
    }
}

std::string pad_action_text(const PadAction& a) {
    using K = PadAction::Kind;
    switch (a.kind) {
        case K::None: return "none";
        case K::Start: return "start";
        case K::Back: return "back";
        case K::Key: {
            const char* name = script_key_name(a.key);
            // A key without a name is written as "none".
            return name ? name : "none";
        }
    }
    return "none";
}

std::string pad_layout_text(const PadLayout& layout) {
    std::string t;
    for (int b = 0; b < kPadButtons; ++b) t += std::string("pad = ") + kButtonNames[b] + " " + pad_action_text(layout.actions[b]) + "\n";
    return t;
}

uint32_t pad_stick_bits(int x, int y) {
    // Half of 32768. The tests for one axis exclude each other, but both axes may pass: x =
    // -20000, y = 20000 gives Left and Down together.
    constexpr int kHalf = 16384;
    uint32_t bits = 0;
    if (x <= -kHalf) bits |= bit(PadButton::Left);
    if (x >= kHalf) bits |= bit(PadButton::Right);
    if (y <= -kHalf) bits |= bit(PadButton::Up);
    if (y >= kHalf) bits |= bit(PadButton::Down);
    return bits;
}

void PadMapper::set_layout(const PadLayout& layout, std::vector<InputEvent>& out) {
    // Must come before the new table is stored, because update() finds the keys to let go in
    // layout_. It also clears held_, so a button still down at the next poll counts as a fresh
    // press under the new layout.
    release(out);
    layout_ = layout;
}

void PadMapper::release(std::vector<InputEvent>& out) {
    // Marks Back as used before its release is handled, which keeps F1 from being tapped. The
    // false passed below has no effect, as game_handler is read only on a press.
    back_used_ = true;
    update(0, false, out);
}

// Counts the buttons holding each key. With two buttons on Space, the first press sends down and
// the second only raises the count to 2; the first release lowers it to 1 in silence, and the
// second sends up. A release of a key that is not held is dropped.
void PadMapper::key(uint16_t key, bool down, std::vector<InputEvent>& out) {
    auto it = std::find_if(keys_held_.begin(), keys_held_.end(), [key](const auto& k) { return k.first == key; });
    if (down) {
        if (it != keys_held_.end()) {
            ++it->second;
            return;
        }
        keys_held_.emplace_back(key, 1);
    } else {
        if (it == keys_held_.end()) return;
        if (--it->second > 0) return;
        keys_held_.erase(it);
    }
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = key;
    e.down = down;
    out.push_back(e);
}

void PadMapper::update(uint32_t held, bool game_handler, std::vector<InputEvent>& out) {
    using K = PadAction::Kind;
    const uint32_t changed = held ^ held_;
    // Releases first, so a button moved from one key to another in a poll lets go before it presses.
    for (int pass = 0; pass < 2; ++pass) {
        const bool pressing = pass == 1;
        for (int b = 0; b < kPadButtons; ++b) {
            const uint32_t m = 1u << b;
            // Pass 0 takes the changed buttons that are now up, pass 1 those that are now down.
            if (!(changed & m) || ((held & m) != 0) != pressing) continue;
            const PadAction& a = layout_.actions[b];
            switch (a.kind) {
                case K::None: break;
                case K::Key: key(a.key, pressing, out); break;
                case K::Start:
                    if (pressing && !start_key_) {
                        // Back held makes Start the way out, as Esc.
                        if (back_held_) back_used_ = true;
                        // Kept until the release, because back_held_ or game_handler may have
                        // changed by then and the key let go must be the one pressed.
                        start_key_ = back_held_ ? kKeyEsc : game_handler ? kKeyP : kKeyEnter;
                        key(start_key_, true, out);
                    } else if (!pressing && start_key_) {
                        key(start_key_, false, out);
                        start_key_ = 0;
                    }
                    break;
                case K::Back:
                    if (pressing) {
                        back_held_ = true;
                        // Each press of Back starts unused; Start pressed during the hold marks it
                        // used.
                        back_used_ = false;
                    } else if (back_held_) {
                        back_held_ = false;
                        // Only at the release is it known whether Back served as a modifier for
                        // Start, so F1 waits until now and goes down and up within one poll.
                        if (!back_used_) {
                            key(kKeyF1, true, out);
                            key(kKeyF1, false, out);
                        }
                    }
                    break;
            }
        }
    }
    held_ = held;
}
