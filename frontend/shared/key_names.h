// The key names of the input script format, from one table: the parser, the
// recorder and the list in `zarvok --help` all read it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Key name (case-insensitive) to its set-1 key, as keyboard_key takes it;
// false for an unknown name.
bool script_key_by_name(std::string_view name, uint16_t* key);
// The name of a key as a script writes it, nullptr when the format has none.
const char* script_key_name(uint16_t key);
// The names as `--help` lists them: "KEY: " then every name, runs such as
// F1..F12 shortened, wrapped to fit 80 columns; each line ends in '\n'.
std::string script_key_names_help();
