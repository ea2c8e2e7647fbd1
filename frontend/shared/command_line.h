// The program's command line: every option is one row of one table, from
// which the parser, `--help` and the manual page's OPTIONS section
// (dist/make_manual.cpp) are made. The desktop settings are rows of their own
// table (settings_file.h), because each is also a line of the settings file;
// they open the table's desktop section in --help and in the manual.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frontend/shared/frontend_options.h"

// Exit status for a bad command line or script.
constexpr int kCommandLineStatus = 2;

// Where an option is described, in the order of --help and the manual.
enum class OptionSection : uint8_t { FrontEnd, Desktop, PC, Files, Information };
// Which runs take it.
enum class OptionMode : uint8_t { Any, Headless, Desktop };
enum class OptionValue : uint8_t { None, Required, Optional };

struct CommandLine;

// One option of the command line.
struct ProgramOption {
    const char* name;          // "--script"
    const char* short_name;    // "-h", or nullptr
    OptionValue takes;
    const char* value;         // what --help and the manual call the value ("FILE"); nullptr for none
    OptionMode mode;
    OptionSection section;
    // Takes the value ("" when none was given); false with error set.
    bool (*apply)(CommandLine& cl, const std::string& value, std::string& error);
    // --help's text, lower case, no full stop; "\n" starts a new line. Words
    // in braces are figures (command_line_figures).
    const char* help;
    const char* text;          // the manual's paragraph, with the same figures
};

// What the command line asked for.
struct CommandLine {
    FrontendOptions options;
    bool help = false, version = false;
    bool start_time_given = false;
    bool heap_given = false, ems_given = false;
    std::string data_dir;                     // --data-dir, "" when not given
    std::string headless_only, desktop_only;  // first such option seen
    std::vector<std::pair<std::string, std::string>> settings;  // desktop settings, in order
    bool write_config = false, force = false;
    std::string write_config_path;            // "" for the settings file
    std::string clip_option;                  // the last of the video's options seen
    std::vector<std::string> notes;           // for standard error even when the line is good (the settings file's)
};

// Every option but the desktop settings, in the order of --help and the manual.
std::span<const ProgramOption> program_options();
// The heading of a section in --help (its first line or lines, "" for none)
// and in the manual (a subsection), and what --help says after its options.
const char* option_section_help(OptionSection s);
const char* option_section_title(OptionSection s);
const char* option_section_help_after(OptionSection s);

// The figures the texts name in braces, as {name} and their value; the
// video's formats only for --help (they depend on the installed libraries).
std::vector<std::pair<std::string, std::string>> command_line_figures(bool for_help);
// text with every figure of figures put in.
std::string command_line_fill(std::string text, const std::vector<std::pair<std::string, std::string>>& figures);

// The options' part of --help, from "Front end:" to -V: every section with its
// options, the desktop settings at the head of the desktop section.
std::string command_line_help();

// Reads the command line, the settings file (for the desktop) and the script
// to play. True when the program may go on; else error says what is wrong
// and the program ends with kCommandLineStatus.
bool command_line_parse(int argc, const char* const* argv, CommandLine& cl, std::string& error);
