// Input scripts: one command a line, "<tick> <command> [arguments]", '#'
// starts a comment (except in a type command's text, which is the rest of
// the line). The same format serves the headless front end and the desktop's
// recordings.
#pragma once
#include <cstdint>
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

struct ScriptCommand {
    uint32_t tick = 0;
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
