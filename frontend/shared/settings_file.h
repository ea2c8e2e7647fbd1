// The desktop's settings file: $XDG_CONFIG_HOME/zarvok/zarvok.conf (or
// ~/.config/zarvok/zarvok.conf), one "key = value" a line, '#' starts a
// comment. Every desktop option of the command line has a line here under
// the same name (without "--"); the command line, read after the file, wins.
// The game's own settings stay in its environment variables.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shared/frontend_options.h"

// The settings file's place; "" when neither XDG_CONFIG_HOME nor HOME is set.
std::string settings_default_path();

// Is name (without "--") a setting of the file?
bool settings_known(std::string_view name);
// Is it a yes/no setting (on the command line it may stand alone, meaning yes)?
bool settings_is_switch(std::string_view name);

// Sets one setting. False with error set ("what is wrong") for an unknown
// name or a bad value; options is then unchanged.
bool settings_apply(std::string_view name, std::string_view value, FrontendOptions& options, std::string& error);

// Applies every line of a settings file's text. Each bad line is skipped and
// reported as "zarvok.conf:LINE: what is wrong" in errors.
void settings_parse(std::string_view text, FrontendOptions& options, std::vector<std::string>& errors);

// The settings as a file, each with a comment saying what it does.
std::string settings_template(const FrontendOptions& options);

// A host key by name: the script's key names (the key in that place of the PC
// keyboard) and KP0..KP9, KPPeriod, KPEnter, KPPlus, KPMinus, KPStar,
// KPSlash, RCtrl, RAlt, Iso for the keys scripts have no name for. Returns
// the USB usage, or 0.
int settings_host_key(std::string_view name);
std::string settings_host_key_name(int usage);
