// Input scripts: one command a line, "<tick> <command> [arguments]", '#'
// starts a comment; "<tick>+<us>" waits that many microseconds into the tick
// (a recording keeps the moment live input reached the PC this way) (except in a type command's text, which is the rest of
// the line). The same format serves the headless front end and the desktop's
// recordings.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/key_names.h"

enum class ScriptOp : uint8_t {
    KeyDown, KeyUp, Tap, Hold, Type,
    Mouse, MouseDown, MouseUp,
    Joy, JoyDown, JoyUp,
    Shot, Dump, Quit,
};

// A tick lasts 54,925 us; later than this into one is the next.
constexpr uint32_t kScriptMaxAtUs = 54924;

struct ScriptCommand {
    uint32_t tick = 0;
    uint32_t at_us = 0;        // into the tick: run at the first service point this far in
    ScriptOp op = ScriptOp::Quit;
    uint16_t key = 0;          // key commands: scan code as keyboard_key takes it
    int a = 0, b = 0;          // hold: ticks; mouse/joy: x, y; buttons: 0/1 (mouse) or 1/2 (stick)
    std::string text;          // type: the characters; shot/dump: the file
    int line = 0;              // line number in the script, from 1
};

// The key and Shift state that type a character on a US keyboard; false when
// no key types it.
bool script_char_key(char c, uint16_t* key, bool* shift);

// Parses a script. On a mistake returns false with error set to
// "FILE:LINE: what is wrong" and out left incomplete.
bool script_parse(std::string_view text, const std::string& file_name, std::vector<ScriptCommand>& out,
                  std::string& error);
// Reads and parses a file.
bool script_load(const std::string& path, std::vector<ScriptCommand>& out, std::string& error);

// Reads a script file one command at a time, so that a script of any length
// costs the memory of one line. Shot and dump files that are not absolute are
// taken relative to base_dir ("" leaves them as written).
class ScriptReader {
public:
    ScriptReader() = default;
    ScriptReader(const ScriptReader&) = delete;
    ScriptReader& operator=(const ScriptReader&) = delete;
    ~ScriptReader();
    bool open(const std::string& path, const std::string& base_dir, std::string& error);
    // The next command; false at the end, or on a mistake with error set as
    // script_parse sets it.
    bool next(ScriptCommand& cmd, std::string& error);
    void close();

private:
    FILE* file_ = nullptr;
    std::string path_, base_dir_;
    char* line_ = nullptr;
    size_t capacity_ = 0;
    int line_no_ = 0;
    uint32_t last_tick_ = 0;
};

// What a front end must know of a script before it runs.
struct ScriptSummary {
    uint64_t commands = 0;
    bool has_quit = false;
    uint64_t last_done_tick = 0;   // the last command's tick, a hold's release included
};
// Reads the whole file once, checking every line as script_parse does.
bool script_check(const std::string& path, ScriptSummary& summary, std::string& error);
