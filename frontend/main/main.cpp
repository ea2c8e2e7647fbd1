// The program: reads the front end's options, powers the PC on and runs the
// game in a window or headless.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/headless/headless.h"
#include "frontend/shared/settings_file.h"
#include "platform/host_file.h"
#include "frontend/sdl/desktop.h"
#include "frontend/shared/command_line.h"
#include "frontend/shared/data_dir.h"
#include "frontend/shared/key_names.h"
#include "frontend/shared/script.h"

namespace {

constexpr int kDataDirStatus = 1;

const char kUsage[] =
    "Usage: zarvok [options]\n"
    "\n"
    "Zarvok, a side-scrolling planet-defence arcade game for a VGA PC, running on an\n"
    "emulated PC of its own. With no options it opens in a window. The game itself\n"
    "takes no options: it is configured by its environment variables (see README).\n"
    "\n";
// Then the options (command_line.h), then:
const char kUsageScripts[] =
    "\n"
    "Scripts: one command a line, \"<tick> <command> [arguments]\", '#' starts a\n"
    "comment; <tick> counts clock ticks from start-up and never goes down.\n"
    "  down KEY, up KEY, tap KEY, hold KEY N   press, release, both, release N ticks later\n"
    "  type TEXT                the rest of the line, typed on a US keyboard\n"
    "  mouse X Y, mdown left|right, mup left|right   pointer on 320 x 200, buttons\n"
    "  joy X Y, jdown 1|2, jup 1|2                   stick 0..100 each way, buttons\n"
    "  shot FILE                PNG of the screen      dump FILE   raw display state\n"
    "  quit                     end the run as closing the window does\n";
// Then the key names (key_names.h), then:
const char kUsageEnd[] =
    "\n"
    "Exit status: the game's own; 1 when the data directory cannot be used;\n"
    "2 for a bad command line or script.\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "zarvok: %s\n", message.c_str());
    return kCommandLineStatus;
}

// --write-config: the settings in force, as a commented file.
int write_config(const CommandLine& p) {
    const std::string text = settings_template(p.options);
    if (p.write_config_path == "-") {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    const std::string path = p.write_config_path.empty() ? settings_default_path() : p.write_config_path;
    if (path.empty()) return usage_error("no place for the settings file (neither XDG_CONFIG_HOME nor HOME is set)");
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // The player's file, comments and all, is replaced only when asked, and then kept.
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, ec).type();
    const bool exists = type != std::filesystem::file_type::not_found;
    if (exists && type != std::filesystem::file_type::regular) {
        std::fprintf(stderr, "zarvok: %s is not a regular file; nothing written\n", path.c_str());
        return 1;
    }
    if (exists && !p.force) {
        std::fprintf(stderr, "zarvok: %s exists and is left as it is; --force replaces it and keeps it as %s.bak\n",
                     path.c_str(), path.c_str());
        return 1;
    }
    const std::string backup = path + ".bak";
    if (exists) {
        std::filesystem::rename(path, backup, ec);
        if (ec) {
            std::fprintf(stderr, "zarvok: cannot keep %s as %s: %s; nothing written\n", path.c_str(), backup.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    std::string why;
    if (!host_write_file(path, text.data(), text.size(), why)) {
        std::fprintf(stderr, "zarvok: %s\n", host_write_error(path, why).c_str());
        if (exists) std::filesystem::rename(backup, path, ec);  // the old file back in its place
        return 1;
    }
    if (exists)
        std::printf("zarvok: wrote %s; the old one is kept as %s\n", path.c_str(), backup.c_str());
    else
        std::printf("zarvok: wrote %s\n", path.c_str());
    return 0;
}

// Files named on the command line stay where they were named, whatever
// directory the game then runs in.
void anchor(std::string& path) {
    std::error_code ec;
    if (!path.empty()) path = std::filesystem::absolute(path, ec).string();
}

// Makes the data directory current and gives it the help text: the window
// always, a headless run only when --data-dir names one. Returns 0 or the
// exit status after the message.
int enter_data_dir(CommandLine& p) {
    FrontendOptions& o = p.options;
    std::string dir = p.data_dir, error;
    if (dir.empty()) {
        if (o.headless) return 0;
        dir = data_dir_default(error);
        if (dir.empty()) {
            std::fprintf(stderr, "zarvok: %s\n", error.c_str());
            return kDataDirStatus;
        }
    }
    anchor(o.wav_path);
    anchor(o.record_path);
    anchor(o.replay_path);
    anchor(o.script_path);
    for (ScriptCommand& cmd : o.script)
        if (cmd.op == ScriptOp::Shot || cmd.op == ScriptOp::Dump) cmd.text = script_absolute_path(cmd.text);
    if (!data_dir_enter(dir, error)) {
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
        return kDataDirStatus;
    }
    // Without its help text the game still runs; F1 then says the file is missing.
    if (const std::string help = help_text_source(); !help.empty() && !help_text_refresh(help, error))
        std::fprintf(stderr, "zarvok: %s\n", error.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine parsed;
    std::string error;
    const bool good = command_line_parse(argc, argv, parsed, error);
    for (const std::string& note : parsed.notes) std::fprintf(stderr, "%s\n", note.c_str());
    if (!good) return usage_error(error);
    if (parsed.help) {
        std::fputs(kUsage, stdout);
        std::fputs(command_line_help().c_str(), stdout);
        std::fputs(kUsageScripts, stdout);
        std::fputs(script_key_names_help().c_str(), stdout);
        std::fputs(kUsageEnd, stdout);
        return 0;
    }
    if (parsed.version) {
        std::printf("zarvok %s\n", ZARVOK_VERSION);
        return 0;
    }
    if (parsed.write_config) return write_config(parsed);
    if (const int status = enter_data_dir(parsed); status != 0) return status;
    // What a killed save left beside the game's own files.
    for (const char* name : {"zvkhis.dat", "readme.zvk"}) host_remove_stale_temps(name);
    const FrontendOptions& options = parsed.options;
    return options.headless ? headless_run(options) : desktop_run(options);
}
