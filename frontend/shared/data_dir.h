// The player's data directory: where the game's "current directory" is, so
// the hall of fame, the printer file, debug logs and the help text live
// there whatever directory the program was started from. Also where the
// desktop's screenshots go.
#pragma once
#include <string>

// $XDG_DATA_HOME/zarvok, or ~/.local/share/zarvok when it is unset or not an
// absolute path; "" with error set when there is no home either.
std::string data_dir_default(std::string& error);

// Creates dir when needed (missing parts mode 0700), makes it the current
// directory and checks that the game can write there.
bool data_dir_enter(const std::string& dir, std::string& error);

// The installed help text: <prefix>/share/zarvok/readme.zvk found beside the
// program (<prefix>/bin or /usr/games), or the copy a build tree keeps next
// to its program. "" when there is none.
std::string help_text_source();

// Copies the help text at source into dir ("": the current directory) as
// readme.zvk when there is none there or an older one (the copy keeps the
// source's time, so a newer install replaces it and a player's edit is kept).
bool help_text_refresh(const std::string& source, std::string& error, const std::string& dir = "");

// $(xdg-user-dir PICTURES)/Zarvok, created when needed; "" when the player
// has no pictures directory of their own or it cannot be made.
std::string pictures_dir();

// Where F12 saves: pictures_dir(), else the current (data) directory.
std::string screenshot_dir();

// $(xdg-user-dir VIDEOS)/Zarvok, as pictures_dir: where Shift+F12's clips go.
std::string videos_dir();
