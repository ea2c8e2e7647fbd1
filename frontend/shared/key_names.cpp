/*
 * Maps key names to set-1 codes and back by searching one table, and builds the help list from
 * that same table. Both lookups are linear and take the first match. The help text first gathers
 * neighbouring entries that count upwards into runs, then wraps the resulting words into lines.
 * The table's order therefore decides both the order of the list and which names can be shortened.
 */
#include "frontend/shared/key_names.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/keyboard.h"

namespace {

struct NamedKey {
    const char* name;
    uint16_t key;
};

// Set-1 make codes; the grey cursor block sends an E0h prefix. In the order
// --help lists them.
constexpr uint16_t E = kKeyExtended;
// Entries of a run must stay next to each other and in counting order; one inserted between F1 and
// F12 would split the run in the help text.
constexpr NamedKey kKeys[] = {
    {"Esc", 0x01},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40},
    {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44}, {"F11", 0x57}, {"F12", 0x58},
    {"0", 0x0B}, {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05},
    {"5", 0x06}, {"6", 0x07}, {"7", 0x08}, {"8", 0x09}, {"9", 0x0A},
    {"A", 0x1E}, {"B", 0x30}, {"C", 0x2E}, {"D", 0x20}, {"E", 0x12}, {"F", 0x21}, {"G", 0x22},
    {"H", 0x23}, {"I", 0x17}, {"J", 0x24}, {"K", 0x25}, {"L", 0x26}, {"M", 0x32}, {"N", 0x31},
    {"O", 0x18}, {"P", 0x19}, {"Q", 0x10}, {"R", 0x13}, {"S", 0x1F}, {"T", 0x14}, {"U", 0x16},
    {"V", 0x2F}, {"W", 0x11}, {"X", 0x2D}, {"Y", 0x15}, {"Z", 0x2C},
    {"Space", 0x39}, {"Enter", 0x1C}, {"Tab", 0x0F}, {"Backspace", 0x0E},
    {"LShift", 0x2A}, {"RShift", 0x36}, {"Ctrl", 0x1D}, {"Alt", 0x38},
    {"CapsLock", 0x3A}, {"NumLock", 0x45}, {"ScrollLock", 0x46},
    {"Up", E | 0x48}, {"Down", E | 0x50}, {"Left", E | 0x4B}, {"Right", E | 0x4D},
    {"Home", E | 0x47}, {"End", E | 0x4F}, {"PgUp", E | 0x49}, {"PgDn", E | 0x51},
    {"Ins", E | 0x52}, {"Del", E | 0x53},
    {"Minus", 0x0C}, {"Equals", 0x0D}, {"LBracket", 0x1A}, {"RBracket", 0x1B},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29}, {"Backslash", 0x2B},
    {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35},
};

bool same_name(std::string_view a, const char* b) {
    // Equal lengths first, so the loop stays inside both strings; a string_view need not end in a
    // zero byte.
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A name's place in a counted run: F1 is ("F", 1), 7 is ("", 7), Q is ("", 'Q');
// false for a name that counts nothing.
bool run_place(const char* name, std::string* prefix, int* number) {
    const size_t n = std::strlen(name);
    // A letter counts by its character code, so A to Z form one run. Digits share its empty prefix
    // but cannot run into it: after 9 the next number would be 10, while 'A' is 65.
    if (n == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
        *prefix = "";
        *number = name[0];
        return true;
    }
    // Walks back over the trailing digits: "F12" stops at 1, giving prefix "F" and number 12. If
    // it does not move, the name has no number.
    size_t digits = n;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == n) return false;
    *prefix = std::string(name, digits);
    *number = std::atoi(name + digits);
    return true;
}

}  // namespace

bool script_key_by_name(std::string_view name, uint16_t* key) {
    for (const NamedKey& k : kKeys) {
        if (same_name(name, k.name)) {
            *key = k.key;
            return true;
        }
    }
    return false;
}

const char* script_key_name(uint16_t key) {
    for (const NamedKey& k : kKeys)
        if (k.key == key) return k.name;
    return nullptr;
}

std::string script_key_names_help() {
    // Runs of three or more counted names are written first..last.
    std::vector<std::string> words;
    constexpr size_t kCount = sizeof kKeys / sizeof kKeys[0];
    for (size_t i = 0; i < kCount;) {
        std::string prefix, next_prefix;
        int number = 0, next = 0;
        size_t end = i + 1;
        // Each further entry must continue from the first one's number: from F1, the entry three
        // places on has to be F4. F12 ends that run, as "0" has another prefix.
        if (run_place(kKeys[i].name, &prefix, &number))
            while (end < kCount && run_place(kKeys[end].name, &next_prefix, &next) && next_prefix == prefix &&
                   next == number + static_cast<int>(end - i))
                ++end;
        if (end - i >= 3) {
            words.push_back(std::string(kKeys[i].name) + ".." + kKeys[end - 1].name);
        } else {
            for (size_t j = i; j < end; ++j) words.emplace_back(kKeys[j].name);
        }
        // end is at least i + 1, so the loop always advances, also for names that count nothing.
        i = end;
    }
    words.emplace_back("(any case)");
    constexpr size_t kWidth = 79;
    std::string text = "KEY:", line_indent = "     ";
    size_t column = text.size();
    for (const std::string& w : words) {
        // The 1 is the space before the word. A word that would pass column 79 starts a new line,
        // indented by five to stand under the first name after "KEY: ".
        if (column + 1 + w.size() > kWidth) {
            text += "\n" + line_indent + w;
            column = line_indent.size() + w.size();
        } else {
            text += " " + w;
            column += 1 + w.size();
        }
    }
    return text + "\n";
}
