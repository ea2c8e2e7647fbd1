// The desktop's settings file: $XDG_CONFIG_HOME/zarvok/zarvok.conf (or
// ~/.config/zarvok/zarvok.conf), one "key = value" a line, '#' starts a
// comment. Every desktop setting is one row of one table: its option on the
// command line (the same name with "--"), its line in the file, its lines in
// `--help`, in the template `--write-config` writes and in the manual page
// (dist/make_manual.cpp) all come from that row; the other options are rows of
// the command line's table (command_line.h); the command line, read after
// the file, wins. The game's own settings stay in its environment variables.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/frontend_options.h"

// What is read of a settings file at most; a larger one is not used at all.
constexpr size_t kSettingsMaxFileBytes = 64 * 1024;
// Bad lines reported one by one; the rest are counted in one more message.
constexpr int kSettingsMaxErrors = 20;

enum class SettingKind { Switch, Number, Choice, Binding, Pad };

// One desktop setting.
struct Setting {
    const char* name;          // in the file; "--" and it on the command line
    SettingKind kind;
    int min, max;              // Number
    const char* choices[2];    // Choice: the value for false and for true
    const char* value;         // Number, Binding and Pad: what --help and the manual call the value
    bool FrontendOptions::*flag;   // Switch and Choice
    int FrontendOptions::*number;  // Number
    const char* help;          // --help's line, lower case, no full stop
    const char* text;          // the template's comment and the manual's paragraph
};

// Every desktop setting, in the order of --help, the template and the manual.
std::span<const Setting> settings_table();
// The value as --help and the manual show it: "N", "screen|window", "" for a switch.
std::string settings_value_text(const Setting& s);
// The default, as the file writes it ("12", "yes", "screen"); "" for bindings.
std::string settings_default_text(const Setting& s);

// The settings file's place; "" when neither XDG_CONFIG_HOME nor HOME is set.
std::string settings_default_path();

// Is name (without "--") a setting of the file?
bool settings_known(std::string_view name);
// Is it a yes/no setting (on the command line it may stand alone, meaning yes)?
bool settings_is_switch(std::string_view name);

// Sets one setting. False with error set ("what is wrong", every control
// character in it written as \xNN) for an unknown name or a bad value;
// options is then unchanged.
bool settings_apply(std::string_view name, std::string_view value, FrontendOptions& options, std::string& error);

// Applies every line of a settings file's text. Each bad line is skipped and
// reported as "zarvok.conf:LINE: what is wrong" in errors, the first
// kSettingsMaxErrors of them; then one message counts the others.
void settings_parse(std::string_view text, FrontendOptions& options, std::vector<std::string>& errors);

// Reads the settings file at path (at most kSettingsMaxFileBytes; a larger
// file is ignored whole) and applies it. messages gets what a player is told
// on standard error: the file not used and why, or its bad lines. A missing
// file says nothing.
void settings_load(const std::string& path, FrontendOptions& options, std::vector<std::string>& messages);

// The settings as a file, each with a comment saying what it does.
std::string settings_template(const FrontendOptions& options);

// The settings' part of `--help`: two spaces, the option, its line; each line
// ends in '\n'.
std::string settings_help();
// One option's entry in --help, as the settings' are: head ("  --name VALUE"),
// then text wrapped from column 27 to 79 ('\n' breaks a line); a head too
// long for its column gets a line of its own.
std::string settings_help_entry(std::string head, std::string_view text);

// text with every control character (C0, DEL, C1 and bytes that are no UTF-8)
// written as \xNN, so that nothing from a file reaches a terminal as a command.
std::string settings_shown(std::string_view text);

// A host key by name: the script's key names (the key in that place of the PC
// keyboard) and KP0..KP9, KPPeriod, KPEnter, KPPlus, KPMinus, KPStar,
// KPSlash, RCtrl, RAlt, Iso for the keys scripts have no name for. Returns
// the USB usage, or 0.
int settings_host_key(std::string_view name);
std::string settings_host_key_name(int usage);
