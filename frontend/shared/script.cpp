/*
 * Turns input script text into ScriptCommand records, checking each line on the way. script_parse
 * works on text in memory and ScriptReader on a file, a line at a time, but both hand their lines
 * to parse_line together with the last tick seen, so that ticks cannot run backwards. A line
 * without a command succeeds and is passed over; a mistake sets the error and ends the reading.
 * script_check drives a reader over a whole file and keeps only a summary.
 */
#include "frontend/shared/script.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/host_file.h"
#include "platform/keyboard.h"

namespace {

// Unshifted and shifted characters of the US layout's non-letter keys.
struct CharKey {
    char plain, shifted;
    uint16_t key;
};
constexpr CharKey kCharKeys[] = {
    {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04},  {'4', '$', 0x05},  {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09},  {'9', '(', 0x0A},  {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D}, {'[', '{', 0x1A},  {']', '}', 0x1B},  {';', ':', 0x27},
    {'\'', '"', 0x28}, {'`', '~', 0x29}, {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34},
    {'/', '?', 0x35},
};

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Whitespace-separated words of a line.
std::vector<std::string_view> split_words(std::string_view s) {
    // The words are views into s, not copies. parse_line relies on this when it works out from a
    // word's address where the text of a type command starts.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Ten digits at most keep v far inside 64 bits, so one test against max at the end is enough.
// Signs and empty words are refused, leading zeros count towards the ten, and *value is written
// only on success.
bool parse_uint(std::string_view s, uint32_t max, uint32_t* value) {
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Carries what an error message needs, so that a check can end with "return p.fail(...)": fail
// writes the place and the reason and returns false. It holds references and lives only within one
// parse_line call.
struct Parser {
    const std::string& file;
    int line;
    std::string& error;

    bool fail(const std::string& what) {
        error = file + ":" + std::to_string(line) + ": " + what;
        return false;
    }
    bool number(std::string_view word, const char* what, uint32_t max, int* out) {
        uint32_t v = 0;
        if (!parse_uint(word, max, &v))
            return fail("bad " + std::string(what) + " " + quoted(word) + " (0.." + std::to_string(max) + ")");
        *out = static_cast<int>(v);
        return true;
    }
    bool key(std::string_view word, uint16_t* out) {
        if (!script_key_by_name(word, out)) return fail("unknown key " + quoted(word));
        return true;
    }
};

}  // namespace

// Letters go through the key names and their case gives Shift: 'Q' looks up "q" with Shift on.
// Other characters come from the table, where '!' is the shifted half of key 0x02. For a character
// found nowhere the outputs are left unwritten.
bool script_char_key(char c, uint16_t* key, bool* shift) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        const char name[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(c))), 0};
        *shift = c >= 'A' && c <= 'Z';
        return script_key_by_name(name, key);
    }
    switch (c) {
        case ' ': *key = 0x39; *shift = false; return true;
        case '\t': *key = 0x0F; *shift = false; return true;
        default: break;
    }
    for (const CharKey& k : kCharKeys) {
        if (c == k.plain || c == k.shifted) {
            *key = k.key;
            *shift = c == k.shifted;
            return true;
        }
    }
    return false;
}

namespace {

// One line of a script: false on a mistake (error set); *has_cmd tells
// whether it held a command. last_tick is the tick of the line before.
bool parse_line(std::string_view line, int line_no, const std::string& file_name, uint32_t& last_tick,
                ScriptCommand& cmd, bool* has_cmd, std::string& error) {
    *has_cmd = false;
    // Lines are cut at '\n' alone, so a file with CR LF line ends leaves the CR here. In a type
    // command it would count as text and be refused, as no key types it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    Parser p{file_name, line_no, error};
    // The tick and the command come first; a type command keeps the rest verbatim.
    std::vector<std::string_view> head = split_words(line.substr(0, line.find('#')));
    // A blank line, or one that is all comment, is no mistake: it returns true with *has_cmd still
    // false and leaves last_tick alone.
    if (head.empty()) return true;
    cmd = ScriptCommand{};
    cmd.line = line_no;
    int tick = 0, at_us = 0;
    const std::string_view when = head[0];
    // "120+500" splits into tick 120 and 500 us. Without a '+', plus is npos and substr takes the
    // whole word as the tick. An empty half, as in "120+" or "+500", is refused by parse_uint.
    const size_t plus = when.find('+');
    if (!p.number(when.substr(0, plus), "tick", 0xFFFFFFFFu >> 1, &tick)) return false;
    if (plus != std::string_view::npos && !p.number(when.substr(plus + 1), "time into the tick", kScriptMaxAtUs, &at_us))
        return false;
    cmd.tick = static_cast<uint32_t>(tick);
    cmd.at_us = static_cast<uint32_t>(at_us);
    // Equal ticks pass, so several commands can share one.
    if (cmd.tick < last_tick)
        return p.fail("tick " + std::to_string(cmd.tick) + " comes before the previous line's tick " +
                      std::to_string(last_tick));
    last_tick = cmd.tick;
    if (head.size() < 2) return p.fail("missing command after the tick");
    const std::string name = lower(head[1]);

    if (name == "type") {
        // The text starts after the one blank that follows the word "type".
        size_t at = static_cast<size_t>(head[1].data() - line.data()) + head[1].size();
        // In "5 type  hi", with two blanks before the text, at is 6, the first blank, and the text
        // is " hi": the second blank is typed. The size test keeps substr in range when the line
        // ends with the word itself.
        std::string_view typed = at < line.size() ? line.substr(at + 1) : std::string_view{};
        if (typed.empty()) return p.fail("type needs the text to type");
        for (char c : typed) {
            uint16_t k;
            bool shift;
            if (!script_char_key(c, &k, &shift)) {
                char code[8];
                std::snprintf(code, sizeof code, "%02Xh", static_cast<unsigned char>(c));
                return p.fail(std::string("no key types the character ") + code);
            }
        }
        cmd.op = ScriptOp::Type;
        cmd.text = std::string(typed);
        *has_cmd = true;
        return true;
    }
    // Each letter of args stands for one argument: the string's length is the number of words
    // wanted, and the letter picks the check in the switch below. P is a stick position, 0 to 100.
    struct Form {
        const char* name;
        ScriptOp op;
        const char* args;  // "K" key, "KN" key and ticks, "XY", "M" mouse button, "J" stick button, "F" file
    };
    static constexpr Form kForms[] = {
        {"down", ScriptOp::KeyDown, "K"},    {"up", ScriptOp::KeyUp, "K"},
        {"tap", ScriptOp::Tap, "K"},         {"hold", ScriptOp::Hold, "KN"},
        {"mouse", ScriptOp::Mouse, "XY"},    {"mdown", ScriptOp::MouseDown, "M"},
        {"mup", ScriptOp::MouseUp, "M"},     {"joy", ScriptOp::Joy, "PP"},
        {"jdown", ScriptOp::JoyDown, "J"},   {"jup", ScriptOp::JoyUp, "J"},
        {"shot", ScriptOp::Shot, "F"},       {"dump", ScriptOp::Dump, "F"},
        {"quit", ScriptOp::Quit, ""},
    };
    const Form* form = nullptr;
    for (const Form& f : kForms)
        if (name == f.name) form = &f;
    if (!form) return p.fail("unknown command " + quoted(head[1]));
    cmd.op = form->op;

    const size_t want = std::strlen(form->args);
    if (head.size() - 2 < want)
        return p.fail(std::string(form->name) + " needs " + std::to_string(want) + " argument" +
                      (want == 1 ? "" : "s"));
    if (head.size() - 2 > want)
        return p.fail("unexpected " + quoted(head[2 + want]) + " after " + form->name);
    // Only the number letters use up a slot, a first and then b. In "hold" the K leaves
    // next_number at 0, so the tick count lands in a; "mouse 10 20" gives a = 10 and b = 20.
    int* numbers[2] = {&cmd.a, &cmd.b};
    int next_number = 0;
    for (size_t i = 0; i < want; ++i) {
        std::string_view w = head[2 + i];
        int* slot = numbers[next_number < 2 ? next_number : 1];
        if (std::strchr("NXYP", form->args[i])) ++next_number;
        switch (form->args[i]) {
            case 'K':
                if (!p.key(w, &cmd.key)) return false;
                break;
            case 'N':
                if (!p.number(w, "tick count", 0xFFFFFFFFu >> 1, slot)) return false;
                break;
            case 'X':
                if (!p.number(w, "x", 319, slot)) return false;
                break;
            case 'Y':
                if (!p.number(w, "y", 199, slot)) return false;
                break;
            case 'P':
                if (!p.number(w, i == 0 ? "stick x" : "stick y", 100, slot)) return false;
                break;
            case 'M': {
                const std::string b = lower(w);
                if (b != "left" && b != "right")
                    return p.fail("bad mouse button " + quoted(w) + " (left or right)");
                cmd.a = b == "left" ? 0 : 1;
                break;
            }
            case 'J':
                if (w != "1" && w != "2") return p.fail("bad stick button " + quoted(w) + " (1 or 2)");
                cmd.a = w == "1" ? 1 : 2;
                break;
            case 'F':
                cmd.text = std::string(w);
                break;
        }
    }
    *has_cmd = true;
    return true;
}

}  // namespace

bool script_parse(std::string_view text, const std::string& file_name, std::vector<ScriptCommand>& out,
                  std::string& error) {
    out.clear();
    uint32_t last_tick = 0;
    int line_no = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without '\n' is still parsed, and pos then passes the end of the text. A
        // text that ends in '\n' yields no extra empty line.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        ScriptCommand cmd;
        bool has_cmd = false;
        if (!parse_line(line, line_no, file_name, last_tick, cmd, &has_cmd, error)) return false;
        if (has_cmd) out.push_back(std::move(cmd));
    }
    return true;
}

bool script_load(const std::string& path, std::vector<ScriptCommand>& out, std::string& error) {
    std::string why;
    FILE* in = host_open_read(path.c_str(), nullptr, &why);  // a FIFO, device or directory is refused
    if (!in) {
        error = "cannot read script '" + path + "': " + why;
        return false;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    const bool failed = std::ferror(in) != 0;
    // fclose may change errno, so the read's own error is kept for the message.
    const int saved = errno;
    std::fclose(in);
    if (failed) {
        error = "cannot read script '" + path + "': " + std::strerror(saved);
        return false;
    }
    return script_parse(text, path, out, error);
}

ScriptReader::~ScriptReader() { close(); }

bool ScriptReader::open(const std::string& path, const std::string& base_dir, std::string& error) {
    close();
    std::string why;
    file_ = host_open_read(path.c_str(), nullptr, &why);  // a FIFO, device or directory is refused
    if (!file_) {
        error = "cannot read script '" + path + "': " + why;
        return false;
    }
    path_ = path;
    base_dir_ = base_dir;
    line_no_ = 0;
    last_tick_ = 0;
    return true;
}

// False with an empty error means the end of the script. Every call clears error first, and a
// reader that has ended or failed is closed, so one more call returns false with error empty: look
// at error right after the first false.
bool ScriptReader::next(ScriptCommand& cmd, std::string& error) {
    error.clear();
    while (file_) {
        // getline allocates line_ and grows it as needed; the same buffer serves line after line
        // until close frees it. A negative result means the end or a failed read, which ferror
        // tells apart.
        const ssize_t n = getline(&line_, &capacity_, file_);
        if (n < 0) {
            if (std::ferror(file_)) error = "cannot read script '" + path_ + "': " + std::strerror(errno);
            close();
            return false;
        }
        std::string_view line(line_, static_cast<size_t>(n));
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        bool has_cmd = false;
        if (!parse_line(line, ++line_no_, path_, last_tick_, cmd, &has_cmd, error)) {
            close();
            return false;
        }
        if (!has_cmd) continue;
        // Files named by the script stay where the run started.
        if ((cmd.op == ScriptOp::Shot || cmd.op == ScriptOp::Dump) && !base_dir_.empty() && cmd.text[0] != '/')
            cmd.text = base_dir_ + "/" + cmd.text;
        return true;
    }
    return false;
}

void ScriptReader::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    std::free(line_);
    line_ = nullptr;
    capacity_ = 0;
}

// Runs no command, and the empty base_dir leaves file names as written. A hold at tick 100 for 50
// ticks is done at 150; a tap at 120 after it does not lower last_done_tick. As next clears error
// on each call, an empty error after the loop means the end was reached.
bool script_check(const std::string& path, ScriptSummary& summary, std::string& error) {
    summary = ScriptSummary{};
    ScriptReader reader;
    if (!reader.open(path, "", error)) return false;
    ScriptCommand cmd;
    while (reader.next(cmd, error)) {
        summary.commands++;
        summary.has_quit |= cmd.op == ScriptOp::Quit;
        // Counted in 64 bits: ticks and hold times near 2^31 add up past 32 bits.
        const uint64_t done = cmd.tick + (cmd.op == ScriptOp::Hold ? static_cast<uint64_t>(cmd.a) : 0);
        if (done > summary.last_done_tick) summary.last_done_tick = done;
    }
    return error.empty();
}
