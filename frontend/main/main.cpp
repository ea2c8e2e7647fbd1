// The program: reads the front end's options, powers the PC on and runs the
// game in a window or headless.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/headless/headless.h"
#include "frontend/shared/settings_file.h"
#include "platform/host_file.h"
#include "frontend/sdl/desktop.h"
#include "frontend/shared/clip_options.h"
#include "frontend/shared/data_dir.h"
#include "frontend/shared/frontend_options.h"
#include "frontend/shared/input_script.h"
#include "frontend/shared/recording_header.h"
#include "frontend/shared/script.h"
#include "frontend/shared/start_time.h"
#include "frontend/shared/video_encode.h"

namespace {

// Turns the command line into a FrontendOptions and hands it to the headless or the desktop front
// end. parse_args walks argv once, noting in Parsed what was given; after the loop it checks
// combinations, merges the settings file, checks or loads scripts and settles the start time. main
// then takes help, version and --write-config in that order, and otherwise calls enter_data_dir
// before the run. Trouble is printed to stderr where it is found and comes back as a non-zero exit
// status, which main returns. Relative file names must be made absolute before the current
// directory changes.
constexpr int kUsageStatus = 2;
constexpr int kDataDirStatus = 1;

// This piece goes through printf, with the %s filled by video_formats_help(), so a literal percent
// sign added here must be doubled. The later pieces go through fputs and need no doubling.
const char kUsage[] =
    "Usage: zarvok [options]\n"
    "\n"
    "Zarvok, a side-scrolling planet-defence arcade game for a VGA PC, running on an\n"
    "emulated PC of its own. With no options it opens in a window. The game itself\n"
    "takes no options: it is configured by its environment variables (see README).\n"
    "\n"
    "Front end:\n"
    "  --headless               run with no window and no sound device\n"
    "  --script FILE            headless: play the input script FILE (see below)\n"
    "  --ticks N                headless: end after N clock ticks (18.2 a second);\n"
    "                           without it and without a quit in the script, a run\n"
    "                           ends 1092 ticks (a minute) after the script's last line\n"
    "  --wav FILE               headless: write the speaker's sound to FILE\n"
    "                           (WAV, 48,000 Hz, mono, 16-bit)\n"
    "  --realtime               headless: run at the PC's real speed, not flat out\n"
    "  --video FILE             headless: render the run to FILE with its sound,\n"
    "                           .webm (VP9, Opus) or .mp4 (H.264, AAC); this build\n"
    "                           %s\n"
    "  --from TIME, --to TIME   headless: only this part of the run in the video:\n"
    "                           seconds (95.5), [HH:]MM:SS[.fff], or ticks (1730t)\n"
    "  --video-size WxH         the video's size (default 960x720; the picture 4:3)\n"
    "  --video-crt              the CRT look in the video\n"
    "  --video-fps N            N frames a second, repeating pictures (default: one\n"
    "                           frame per picture the game shows, 18.2 a second)\n"
    "  --record FILE            desktop: write the player's input to FILE as a script\n"
    "  --replay FILE            desktop: play the input script FILE back\n"
    "\n"
    "Desktop settings, also read from $XDG_CONFIG_HOME/zarvok/zarvok.conf\n"
    "(~/.config/zarvok/zarvok.conf), one \"name = value\" a line; the command line\n"
    "wins. Yes/no settings stand alone for yes or take =yes or =no.\n";
// Then the settings (settings_file.h), then:
const char kUsageAfterSettings[] =
    "  --write-config[=FILE]    write these settings, with comments, to the settings\n"
    "                           file (or FILE; - for standard output) and stop; an\n"
    "                           existing file stays unless --force is given, and is\n"
    "                           then kept as FILE.bak\n"
    "Desktop keys: Alt+Enter fullscreen, F12 screenshot, Shift+F12 a clip of the last\n"
    "clip-seconds, Ctrl+Minus and Ctrl+Equals (or the volume keys) volume down and up. With another window in front the\n"
    "game stands still and silent (unless --pause-on-focus-loss=no).\n"
    "\n"
    "The PC:\n"
    "  --start-time YYYY-MM-DDTHH:MM:SS\n"
    "                           the PC's clock at power-on (headless default\n"
    "                           ";
// Then the fixed start time, then:
const char kUsageAfterStartTime[] =
    ", desktop default the time now)\n"
    "  --heap BYTES             far heap left to the program (default 460800)\n"
    "  --no-ems                 no expanded-memory manager\n"
    "  --com N=pty|tcp:PORT     connect COM port N (1-4) to a new pseudo-terminal or to\n"
    "                           TCP port PORT on 127.0.0.1 (for the debug console)\n"
    "  --printer CMD            send the printer stream to the command CMD (e.g. lp);\n"
    "                           default: the file zvkprn.txt in the current directory\n"
    "\n"
    "Files:\n"
    "  --data-dir DIR           the directory the game keeps its files in and\n"
    "                           treats as its current directory (default for the\n"
    "                           window: $XDG_DATA_HOME/zarvok, ~/.local/share/zarvok;\n"
    "                           headless runs stay in the directory they start in)\n"
    "\n"
    "  -h, --help               show this text\n"
    "  -V, --version            show the version\n"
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

// Accepts plain decimal digits only: no sign, space or suffix. On failure *out is left as it was,
// so a caller's initial value survives.
bool parse_u32(std::string_view s, uint32_t min, uint32_t max, uint32_t* out) {
    // Ten digits are enough for 4294967295, and the largest ten-digit number, 9999999999, fits
    // easily in the 64-bit v, so the sum cannot wrap before the range check. Leading zeros count
    // towards the ten.
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v < min || v > max) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// What parse_args learns beyond the options themselves. The checks that depend on several options
// read it after the loop, because options may come in any order.
struct Parsed {
    FrontendOptions options;
    bool help = false, version = false;
    // The three given flags go to recording_check, so that it can tell a value the user chose from
    // a default.
    bool start_time_given = false;
    bool heap_given = false, ems_given = false;
    std::string data_dir;  // --data-dir, "" when not given
    // Kept as the option's name so that the message can quote it. Both are judged only after the
    // loop, since --headless may follow the option it affects.
    std::string headless_only, desktop_only;  // first such option seen
    // Held back rather than applied at once, because the settings file has to be read first.
    std::vector<std::pair<std::string, std::string>> settings;  // desktop settings, in order
    bool write_config = false, force = false;
    std::string write_config_path;            // "" for the settings file
    std::string clip_option;                  // the last of the video's options seen
};

// Uses the error_code form, so a current directory that cannot be read gives "" instead of an
// exception.
std::string current_dir() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::string() : dir.string();
}

// Returns the status as well as printing, so that a caller can report and leave in one return
// statement.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "zarvok: %s\n", message.c_str());
    return kUsageStatus;
}

// Runs last in parse_args, after clip_resolve_ticks has had the start time. Returns 0 or the exit
// status, as parse_args does.
int check_clip(const Parsed& p) {
    const ClipOptions& c = p.options.clip;
    // With no video path, a run without video options is fine, but a lone --video-fps, for
    // example, is refused by name.
    if (c.path.empty()) return p.clip_option.empty() ? 0 : usage_error(p.clip_option + " needs --video FILE");
    if (!p.options.wav_path.empty())
        return usage_error("--wav and --video cannot be used together (the run repeats exactly: render it twice)");
    // Compared only when both ends are given. Equal times are refused too, as the part between
    // them would be empty.
    if (c.has_from && c.has_to && c.to_ns <= c.from_ns) return usage_error("--to must come after --from");
    if (const std::string why = video_format_problem(c.path); !why.empty()) return usage_error(why);
    return 0;
}

// Returns 0 when the command line is good, else the exit status after the message.
int parse_args(int argc, char** argv, Parsed& p) {
    // A reference into p, so what is stored through o is what main later reads as parsed.options.
    FrontendOptions& o = p.options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The short forms are rewritten before the "--" test below, which would otherwise refuse
        // them.
        if (arg == "-h") arg = "--help";
        if (arg == "-V") arg = "--version";
        if (arg.rfind("--", 0) != 0) return usage_error("unexpected argument '" + arg + "' (see zarvok --help)");
        std::string value;
        bool has_value = false;
        // Splits at the first '=' only, so --com=1=pty gives the option --com and the value
        // "1=pty". has_value keeps "--wav=" (an empty value) apart from "--wav" (the value is the
        // next argument).
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        struct Option {
            const char* name;
            bool takes_value;
            char front;  // 'h' headless only, 'd' desktop only, 0 both
            // Points at the string member that receives the value. An option with this set needs
            // no branch of its own in the chain below.
            std::string FrontendOptions::*file = nullptr;  // a file name, kept as given
        };
        using O = FrontendOptions;
        static constexpr Option kOptions[] = {
            {"--help", false, 0},          {"--version", false, 0},
            {"--headless", false, 0},      {"--script", true, 'h', &O::script_path},
            {"--ticks", true, 'h'},        {"--wav", true, 'h', &O::wav_path},
            {"--realtime", false, 0},      {"--start-time", true, 0},
            {"--heap", true, 0},           {"--no-ems", false, 0},
            {"--com", true, 0},            {"--printer", true, 0},
            {"--record", true, 'd', &O::record_path}, {"--replay", true, 'd', &O::replay_path},
            {"--data-dir", true, 0},
        };
        const std::string name = arg.substr(2);
        // Settings are tried before kOptions, so a setting's name would hide a table entry of the
        // same name.
        if (settings_known(name)) {
            // A yes/no setting never takes the next argument. It must be joined with '=', or the
            // following word is read as an argument of its own and refused.
            if (!has_value && !settings_is_switch(name)) {
                if (i + 1 >= argc) return usage_error(arg + " needs a value");
                value = argv[++i];
            }
            // A value that was given is stored as it is, even if empty; only a switch standing
            // alone becomes "yes". Nothing is validated here: settings_apply does that after the
            // loop.
            p.settings.emplace_back(name, has_value || !settings_is_switch(name) ? value : "yes");
            if (p.desktop_only.empty()) p.desktop_only = arg;
            continue;
        }
        if (arg == "--force") {
            if (has_value) return usage_error("--force takes no value");
            p.force = true;
            continue;
        }
        // The file can be named only with '=', because the next argument is never taken. A plain
        // --write-config leaves the path empty, which write_config reads as the default settings
        // file.
        if (arg == "--write-config") {
            p.write_config = true;
            p.write_config_path = value;
            if (p.desktop_only.empty()) p.desktop_only = arg;
            continue;
        }
        if (clip_option_known(arg)) {
            if (clip_option_takes_value(arg) && !has_value) {
                if (i + 1 >= argc) return usage_error(arg + " needs a value");
                value = argv[++i];
            } else if (!clip_option_takes_value(arg) && has_value) {
                return usage_error(arg + " takes no value");
            }
            // Marks the option as headless only, like the 'h' entries of kOptions, which the clip
            // options do not pass through.
            if (p.headless_only.empty()) p.headless_only = arg;
            std::string error;
            if (!clip_option_apply(arg, value, o.clip, error)) return usage_error(error);
            // Remembered so that check_clip can name an option that was given without --video.
            p.clip_option = arg;
            continue;
        }
        const Option* opt = nullptr;
        for (const Option& candidate : kOptions)
            if (arg == candidate.name) opt = &candidate;
        if (!opt) return usage_error("unknown option '" + arg + "' (see zarvok --help)");
        // The next argument is taken whatever it looks like: "--wav --ticks" makes "--ticks" the
        // file name.
        if (opt->takes_value && !has_value) {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            value = argv[++i];
        } else if (!opt->takes_value && has_value) {
            return usage_error(arg + " takes no value");
        }
        if (opt->front == 'h' && p.headless_only.empty()) p.headless_only = arg;
        if (opt->front == 'd' && p.desktop_only.empty()) p.desktop_only = arg;

        // Built ahead of the chain, so that each branch only adds the form it expects.
        const std::string bad = "bad value '" + value + "' for " + arg;
        uint32_t n = 0;
        if (opt->file) {
            // An empty name is refused because later code takes an empty path to mean that the
            // option was not given.
            if (value.empty()) return usage_error(bad);
            o.*(opt->file) = value;
        } else if (arg == "--help") {
            p.help = true;
        } else if (arg == "--version") {
            p.version = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--ticks") {
            // Zero is accepted, which is why has_tick_limit is a flag of its own: a limit of 0
            // differs from no limit.
            if (!parse_u32(value, 0, 0x7FFFFFFF, &n)) return usage_error(bad + " (a number of ticks)");
            o.has_tick_limit = true;
            o.tick_limit = n;
        } else if (arg == "--realtime") {
            o.machine.realtime = true;
        } else if (arg == "--start-time") {
            if (!start_time_parse(value, &o.machine.start_time_s))
                return usage_error(bad + " (YYYY-MM-DDTHH:MM:SS, years 1980-2099)");
            p.start_time_given = true;
        } else if (arg == "--heap") {
            if (!parse_u32(value, 0, 0xFFFFFFFF, &n)) return usage_error(bad + " (a number of bytes)");
            o.machine.heap_budget_bytes = n;
            p.heap_given = true;
        } else if (arg == "--no-ems") {
            o.machine.ems = false;
            p.ems_given = true;
        } else if (arg == "--com") {
            // For "2=tcp:5000", eq is 1, n becomes 2, target is "tcp:5000" and port 5000, so
            // com[1] receives "tcp:5000". The port number is parsed from the fifth character of
            // target on.
            const size_t eq = value.find('=');
            uint32_t port = 0;
            if (eq == std::string::npos || !parse_u32(std::string_view(value).substr(0, eq), 1, 4, &n))
                return usage_error(bad + " (N=pty or N=tcp:PORT, N from 1 to 4)");
            const std::string target = value.substr(eq + 1);
            if (target != "pty" &&
                !(target.rfind("tcp:", 0) == 0 && parse_u32(std::string_view(target).substr(4), 1, 65535, &port)))
                return usage_error(bad + " (N=pty or N=tcp:PORT, PORT from 1 to 65535)");
            // n is 1 to 4 by now, so the index is 0 to 3. The port is written back from its
            // number, which drops leading zeros: "tcp:0080" is stored as "tcp:80".
            o.machine.com[n - 1] = target == "pty" ? target : "tcp:" + std::to_string(port);
        } else if (arg == "--printer") {
            if (value.empty()) return usage_error(bad + " (a print command)");
            o.machine.printer_command = value;
        } else if (arg == "--data-dir") {
            if (value.empty()) return usage_error(bad + " (a directory)");
            p.data_dir = value;
        }
    }
    // Leaves before the combination checks and before any settings file or script is read, so help
    // works beside conflicting options. An error found inside the loop still comes first.
    if (p.help || p.version) return 0;
    // From here on a headless run has no desktop option and a desktop run no headless one. The
    // code below relies on this when it looks at script_path and replay_path.
    if (o.headless && !p.desktop_only.empty())
        return usage_error(p.desktop_only + " is for the desktop front end, not with --headless");
    if (!o.headless && !p.headless_only.empty()) return usage_error(p.headless_only + " needs --headless");
    if (p.force && !p.write_config) return usage_error("--force goes only with --write-config");
    if (!o.record_path.empty() && !o.replay_path.empty())
        return usage_error("--record and --replay cannot be used together");
    if (!o.headless) {
        // The file first, so that the command line wins; a bad line is skipped.
        std::vector<std::string> messages;
        // Problems in the file are only printed and the run goes on, while a bad setting on the
        // command line ends it with the usage status.
        settings_load(settings_default_path(), o, messages);
        for (const std::string& m : messages) std::fprintf(stderr, "%s\n", m.c_str());
        // Applied in the order given, after the file's values. A headless run never reaches this
        // and does not read the settings file.
        for (const auto& [name, value] : p.settings) {
            std::string error;
            if (!settings_apply(name, value, o, error)) return usage_error(error);
        }
    }

    std::string error;
    if (o.headless && !o.script_path.empty()) {
        // Only checked here and summarised in script_summary; script_streamed records that the
        // commands are not held in o.script. A replay is loaded whole instead.
        if (!script_check(o.script_path, o.script_summary, error)) return usage_error(error);
        o.script_streamed = true;
        // Taken now because enter_data_dir may change the current directory before the script is
        // played.
        o.script_dir = current_dir();
    } else if (!o.replay_path.empty()) {
        if (!script_load(o.replay_path, o.script, error)) return usage_error(error);
    }
    // A headless run starts from a fixed clock so that it repeats exactly. This has to be settled
    // before recording_check and clip_resolve_ticks, which are both handed the machine's start
    // time.
    if (!p.start_time_given) o.machine.start_time_s = o.headless ? kFixedStartTimeS : start_time_host_now();
    // A recording plays on the PC it was made on, or not at all.
    const std::string& played = o.headless ? o.script_path : o.replay_path;
    // The braces pass which of start time, heap and EMS the user set explicitly, in that order.
    if (!played.empty() && !recording_check(played, o.machine, {p.start_time_given, p.heap_given, p.ems_given}, error))
        return usage_error(error);
    clip_resolve_ticks(o.clip, o.machine.start_time_s);
    return check_clip(p);
}

// --write-config: the settings in force, as a commented file.
int write_config(const Parsed& p) {
    // parse_args has already merged the settings file and the command line into p.options, so the
    // new file carries the values of both.
    const std::string text = settings_template(p.options);
    // Handled before any path is worked out: standard output needs no directory, no --force and no
    // backup.
    if (p.write_config_path == "-") {
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    const std::string path = p.write_config_path.empty() ? settings_default_path() : p.write_config_path;
    if (path.empty()) return usage_error("no place for the settings file (neither XDG_CONFIG_HOME nor HOME is set)");
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent and needs no directory made.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // The player's file, comments and all, is replaced only when asked, and then kept.
    const std::filesystem::file_type type = std::filesystem::symlink_status(path, ec).type();
    // symlink_status does not follow links, so a symbolic link, even a dangling one, exists and is
    // then refused as not regular. A status that cannot be read is not not_found either, and stops
    // here too.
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
    // The old file is moved away before the new one is written, so a failed move leaves it
    // untouched. The rename replaces an earlier .bak, so only the latest version is kept.
    if (exists) {
        std::filesystem::rename(path, backup, ec);
        if (ec) {
            std::fprintf(stderr, "zarvok: cannot keep %s as %s: %s; nothing written\n", path.c_str(), backup.c_str(),
                         ec.message().c_str());
            return 1;
        }
    }
    std::string why;
    // If writing fails, the backup is moved back, so that the player's settings are again under
    // their usual name.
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
    // An empty path stays empty, since that means "not given". The file need not exist yet, as
    // absolute() works on the name alone; a path that is already absolute keeps its meaning.
    std::error_code ec;
    if (!path.empty()) path = std::filesystem::absolute(path, ec).string();
}

// Makes the data directory current and gives it the help text: the window
// always, a headless run only when --data-dir names one. Returns 0 or the
// exit status after the message.
int enter_data_dir(Parsed& p) {
    FrontendOptions& o = p.options;
    std::string dir = p.data_dir, error;
    if (dir.empty()) {
        // Without --data-dir a headless run stays where it is, so its relative paths remain valid
        // and are not anchored.
        if (o.headless) return 0;
        dir = data_dir_default(error);
        if (dir.empty()) {
            std::fprintf(stderr, "zarvok: %s\n", error.c_str());
            return kDataDirStatus;
        }
    }
    // These must come before data_dir_enter: afterwards a relative name would be resolved against
    // the data directory.
    anchor(o.wav_path);
    anchor(o.record_path);
    anchor(o.replay_path);
    anchor(o.script_path);
    // Commands already loaded for --replay carry output file names of their own, which need the
    // same treatment.
    for (ScriptCommand& cmd : o.script)
        if (cmd.op == ScriptOp::Shot || cmd.op == ScriptOp::Dump) cmd.text = script_absolute_path(cmd.text);
    // A directory that cannot be used gives status 1, apart from the 2 of a bad command line.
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

// Each early return below depends on its place: help wins over version, and both come before
// anything that writes to disk.
int main(int argc, char** argv) {
    Parsed parsed;
    if (const int status = parse_args(argc, argv, parsed); status != 0) return status;
    if (parsed.help) {
        // The pieces are printed in the order their texts join up; the start time falls in the
        // middle of a sentence, between kUsageAfterSettings and kUsageAfterStartTime.
        std::printf(kUsage, video_formats_help().c_str());
        std::fputs(settings_help().c_str(), stdout);
        std::fputs(kUsageAfterSettings, stdout);
        std::fputs(start_time_text(kFixedStartTimeS).c_str(), stdout);
        std::fputs(kUsageAfterStartTime, stdout);
        std::fputs(script_key_names_help().c_str(), stdout);
        std::fputs(kUsageEnd, stdout);
        return 0;
    }
    if (parsed.version) {
        std::printf("zarvok %s\n", ZARVOK_VERSION);
        return 0;
    }
    // Comes before enter_data_dir, so a relative FILE is resolved where the user typed it and the
    // data directory is not touched.
    if (parsed.write_config) return write_config(parsed);
    // Has to precede the clean-up below, which uses bare names and so works on whatever directory
    // is current.
    if (const int status = enter_data_dir(parsed); status != 0) return status;
    // What a killed save left beside the game's own files.
    for (const char* name : {"zvkhis.dat", "readme.zvk"}) host_remove_stale_temps(name);
    // Bound after enter_data_dir, whose anchored paths the front end then sees.
    const FrontendOptions& options = parsed.options;
    return options.headless ? headless_run(options) : desktop_run(options);
}
