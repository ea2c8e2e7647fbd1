/*
 * Turns the program's arguments into a filled CommandLine, or into one error text. Each table row
 * carries its own apply function, so reading an argument means finding its row, settling its value
 * and letting the row write to the shared CommandLine. That first pass also notes which options
 * belong to one kind of run. command_line_parse then checks the combinations, layers the settings
 * file beneath the given settings, checks or loads the script, and settles the clip's times, in
 * that order because later steps read what earlier ones stored. The help text is built from the
 * same table, with defaults filled in for words in braces.
 */
#include "frontend/shared/command_line.h"

#include <filesystem>
#include <string_view>

#include "frontend/shared/clip_options.h"
#include "frontend/shared/input_script.h"
#include "frontend/shared/recording_header.h"
#include "frontend/shared/script.h"
#include "frontend/shared/settings_file.h"
#include "frontend/shared/start_time.h"
#include "frontend/shared/video_encode.h"

namespace {

using M = OptionMode;
using S = OptionSection;
using V = OptionValue;
using CL = CommandLine;

// Decimal digits only: a sign, a space or a hex prefix fails. Both bounds are inclusive, and *out
// is written only on success, so a caller's default survives a bad value.
bool parse_u32(std::string_view s, uint32_t min, uint32_t max, uint32_t* out) {
    // Ten characters are enough for 4294967295, the largest 32-bit value, and keep v at
    // 9,999,999,999 or less, far from overflowing 64 bits. Leading zeros count towards the ten.
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // The comparison is made in 64 bits, before the narrowing: 4294967296 is still itself here and
    // fails, where a 32-bit v would have wrapped to 0 and could have passed.
    if (v < min || v > max) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// A file name, kept as given.
bool file_name(std::string& to, const char* name, const std::string& value, std::string& error) {
    // The assignment binds tighter than the comma, so this sets error and then returns false. The
    // same form is used for the errors throughout.
    if (value.empty()) return error = std::string("bad value '' for ") + name, false;
    to = value;
    return true;
}

// The name is stored before the value is applied, so that check_clip can say which option lacks
// its --video. It cannot be decided here, because --video may still follow.
bool clip(CL& cl, const char* name, const std::string& value, std::string& error) {
    cl.clip_option = name;
    return clip_option_apply(name, value, cl.options.clip, error);
}

// Splits N=TARGET at the first '='. For "2=tcp:05000", n is 2 and port is 5000, and com[1] becomes
// "tcp:5000": the port is rebuilt from its number, so the stored text is always in plain form.
bool com(CL& cl, const std::string& value, std::string& error) {
    const size_t eq = value.find('=');
    uint32_t n = 0, port = 0;
    if (eq == std::string::npos || !parse_u32(std::string_view(value).substr(0, eq), 1, 4, &n))
        return error = "bad value '" + value + "' for --com (N=pty or N=tcp:PORT, N from 1 to 4)", false;
    const std::string target = value.substr(eq + 1);
    // rfind with position 0 matches only at the very start, so it is a prefix test. The port is
    // parsed only when the prefix is there, and port 0 is refused.
    if (target != "pty" &&
        !(target.rfind("tcp:", 0) == 0 && parse_u32(std::string_view(target).substr(4), 1, 65535, &port)))
        return error = "bad value '" + value + "' for --com (N=pty or N=tcp:PORT, PORT from 1 to 65535)", false;
    // COM ports count from 1 and the array from 0; parse_u32 has already held n to 1 to 4.
    cl.options.machine.com[n - 1] = target == "pty" ? target : "tcp:" + std::to_string(port);
    return true;
}

// The order of --help and the manual, section by section.
constexpr ProgramOption kOptions[] = {
    {"--headless", nullptr, V::None, nullptr, M::Any, S::FrontEnd,
     [](CL& cl, const std::string&, std::string&) { return cl.options.headless = true; },
     "run with no window and no sound device",
     "Run with no window and no sound device, as fast as the host allows and deterministically."},
    {"--script", nullptr, V::Required, "FILE", M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return file_name(cl.options.script_path, "--script", v, e); },
     "headless: play the input script FILE (see below)",
     "Headless: play the input script FILE (its format: zarvok --help, and the README)."},
    {"--ticks", nullptr, V::Required, "N", M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) {
         uint32_t n = 0;
         // The upper bound is the largest signed 32-bit number. 0 is a valid limit, which is why
         // has_tick_limit is kept beside the count instead of letting 0 mean no limit.
         if (!parse_u32(v, 0, 0x7FFFFFFF, &n)) return e = "bad value '" + v + "' for --ticks (a number of ticks)", false;
         cl.options.has_tick_limit = true;
         cl.options.tick_limit = n;
         return true;
     },
     "headless: end after N clock ticks (18.2 a second); without it and without a quit in the script, a run "
     "ends {idle-ticks} ticks (a minute) after the script's last line",
     "Headless: end after N clock ticks (18.2 a second). Without it and without a quit in the script, a run "
     "ends {idle-ticks} ticks (a minute) after the script's last line."},
    {"--wav", nullptr, V::Required, "FILE", M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return file_name(cl.options.wav_path, "--wav", v, e); },
     "headless: write the speaker's sound to FILE\n(WAV, 48,000 Hz, mono, 16-bit)",
     "Headless: write the speaker's sound to FILE (WAV, 48000 Hz, mono, 16-bit)."},
    {"--realtime", nullptr, V::None, nullptr, M::Any, S::FrontEnd,
     [](CL& cl, const std::string&, std::string&) { return cl.options.machine.realtime = true; },
     "headless: run at the PC's real speed, not flat out",
     "Headless: run at the PC's real speed."},
    {"--video", nullptr, V::Required, "FILE", M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return clip(cl, "--video", v, e); },
     "headless: render the run to FILE with its sound, .webm (VP9, Opus) or .mp4 (H.264, AAC); this build\n"
     "{video-formats}",
     "Headless: render the run to FILE with its sound, faster than real time: WebM (VP9, Opus) for a name "
     "ending in .webm, MP4 (H.264, AAC) for .mp4. One frame for each picture the game shows, at its machine "
     "time. A recording that another version or another environment made is refused."},
    {"--from", nullptr, V::Required, "TIME", M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return clip(cl, "--from", v, e); },
     "headless: the video starts at TIME of the run: seconds (95.5), [HH:]MM:SS[.fff], or ticks (1730t)",
     "Headless: the video starts at this time of the run: seconds (95.5), [HH:]MM:SS[.fff], or clock ticks "
     "(1730t)."},
    {"--to", nullptr, V::Required, "TIME", M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return clip(cl, "--to", v, e); },
     "headless: the video ends at TIME, written as for --from",
     "Headless: the video ends at this time of the run, written as for --from."},
    {"--video-size", nullptr, V::Required, "WxH", M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return clip(cl, "--video-size", v, e); },
     "the video's size (default {video-size}; the picture 4:3)",
     "The video's size (default {video-size}); the picture keeps its 4:3 shape."},
    {"--video-crt", nullptr, V::None, nullptr, M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return clip(cl, "--video-crt", v, e); },
     "the CRT look in the video",
     "The CRT look in the video."},
    {"--video-fps", nullptr, V::Required, "N", M::Headless, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return clip(cl, "--video-fps", v, e); },
     "N frames a second, repeating pictures (default: one frame per picture the game shows, 18.2 a second)",
     "A constant N frames a second, pictures repeated (default: one frame for each picture the game shows)."},
    {"--record", nullptr, V::Required, "FILE", M::Desktop, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return file_name(cl.options.record_path, "--record", v, e); },
     "desktop: write the player's input to FILE as a script",
     "Write the player's input to FILE as a script."},
    {"--replay", nullptr, V::Required, "FILE", M::Desktop, S::FrontEnd,
     [](CL& cl, const std::string& v, std::string& e) { return file_name(cl.options.replay_path, "--replay", v, e); },
     "desktop: play the input script FILE back",
     "Play the input script FILE back in the window."},

    // After the settings (settings_file.h).
    {"--write-config", nullptr, V::Optional, "FILE", M::Desktop, S::Desktop,
     [](CL& cl, const std::string& v, std::string&) {
         // Only noted here. command_line_parse goes on to load the settings file and apply the
         // given settings, so the options hold the settings in force by the time it returns.
         cl.write_config = true;
         cl.write_config_path = v;
         return true;
     },
     "write these settings, with comments, to the settings file (or FILE; - for standard output) and stop; "
     "an existing file stays unless --force is given, and is then kept as FILE.bak",
     "Write the settings in force, each with a comment, to the settings file (or FILE; - for standard "
     "output), and stop. An existing file is left as it is, unless --force is given: then it is kept as "
     "FILE.bak and a new one written in its place."},
    {"--force", nullptr, V::None, nullptr, M::Any, S::Desktop,
     [](CL& cl, const std::string&, std::string&) { return cl.force = true; },
     "with --write-config: replace an existing file, keeping it as FILE.bak",
     "With --write-config: replace an existing settings file, keeping the old one as FILE.bak."},

    {"--start-time", nullptr, V::Required, "YYYY-MM-DDTHH:MM:SS", M::Any, S::PC,
     [](CL& cl, const std::string& v, std::string& e) {
         if (!start_time_parse(v, &cl.options.machine.start_time_s))
             return e = "bad value '" + v + "' for --start-time (YYYY-MM-DDTHH:MM:SS, years 1980-2099)", false;
         // The assignment's own value, true, is the result. The flag keeps command_line_parse from
         // putting its default over this time, and tells recording_check that the user chose it.
         return cl.start_time_given = true;
     },
     "the PC's clock at power-on (headless default {fixed-start-time}, desktop default the time now)",
     "The PC's clock at power-on (headless default {fixed-start-time}, in the window the time now)."},
    {"--heap", nullptr, V::Required, "BYTES", M::Any, S::PC,
     [](CL& cl, const std::string& v, std::string& e) {
         // Parsed straight into the machine's configuration; the whole 32-bit range is allowed, 0
         // included, and the old budget stays when the text is bad.
         if (!parse_u32(v, 0, 0xFFFFFFFF, &cl.options.machine.heap_budget_bytes))
             return e = "bad value '" + v + "' for --heap (a number of bytes)", false;
         return cl.heap_given = true;
     },
     "far heap left to the program (default {heap})",
     "Far heap left to the program (default {heap})."},
    {"--no-ems", nullptr, V::None, nullptr, M::Any, S::PC,
     [](CL& cl, const std::string&, std::string&) {
         cl.options.machine.ems = false;
         // Set although the option can only switch the memory manager off: recording_check is told
         // whether the user asked for it, which the bare value would not show.
         return cl.ems_given = true;
     },
     "no expanded-memory manager",
     "No expanded-memory manager."},
    {"--com", nullptr, V::Required, "N=pty|tcp:PORT", M::Any, S::PC,
     [](CL& cl, const std::string& v, std::string& e) { return com(cl, v, e); },
     "connect COM port N (1-4) to a new pseudo-terminal or to TCP port PORT on 127.0.0.1 (for the debug "
     "console)",
     "Connect COM port N (1-4) to a new pseudo-terminal, whose name is printed at start, or to TCP port PORT "
     "on 127.0.0.1, for the debug console."},
    {"--printer", nullptr, V::Required, "CMD", M::Any, S::PC,
     [](CL& cl, const std::string& v, std::string& e) {
         if (v.empty()) return e = "bad value '' for --printer (a print command)", false;
         cl.options.machine.printer_command = v;
         return true;
     },
     "send the printer stream to the command CMD (e.g. lp); default: the file {printer-file} in the current "
     "directory",
     "Send the printer stream to the command CMD (for example lp), started directly, never through a shell. "
     "Without it the stream goes to {printer-file} in the data directory."},

    {"--data-dir", nullptr, V::Required, "DIR", M::Any, S::Files,
     [](CL& cl, const std::string& v, std::string& e) {
         if (v.empty()) return e = "bad value '' for --data-dir (a directory)", false;
         // Stored only; the current directory does not change while the command line is being
         // read, so relative script and settings paths are still resolved from where the program
         // started.
         cl.data_dir = v;
         return true;
     },
     "the directory the game keeps its files in and treats as its current directory (default for the "
     "window: $XDG_DATA_HOME/zarvok, ~/.local/share/zarvok; headless runs stay in the directory they start in)",
     "Keep the game's files in DIR and make it the current directory (for the window by default "
     "$XDG_DATA_HOME/zarvok; a headless run stays in the directory it is started in)."},

    {"--help", "-h", V::None, nullptr, M::Any, S::Information,
     [](CL& cl, const std::string&, std::string&) { return cl.help = true; },
     "show this text",
     "Show a summary of the options and of the script format."},
    {"--version", "-V", V::None, nullptr, M::Any, S::Information,
     [](CL& cl, const std::string&, std::string&) { return cl.version = true; },
     "show the version",
     "Show the version."},
};

struct Section {
    const char* help;        // --help's heading
    const char* title;       // the manual's subsection
    const char* help_after;  // --help's lines after the options
};
// Indexed by OptionSection's numeric value, so the rows must stand in the enum's order and there
// must be one for each enumerator. A new section needs its row at the same position.
constexpr Section kSections[] = {
    {"Front end:\n", "Front end", ""},
    {"Desktop settings, also read from $XDG_CONFIG_HOME/zarvok/zarvok.conf\n"
     "(~/.config/zarvok/zarvok.conf), one \"name = value\" a line; the command line\n"
     "wins. Yes/no settings stand alone for yes or take =yes or =no.\n",
     "Desktop settings",
     "Desktop keys: Alt+Enter fullscreen, F12 screenshot, Shift+F12 a clip of the\n"
     "last clip-seconds, Ctrl+Minus and Ctrl+Equals (or the volume keys) volume down\n"
     "and up. With another window in front the game stands still and silent (unless\n"
     "--pause-on-focus-loss=no).\n"},
    {"The PC:\n", "The PC", ""},
    {"Files:\n", "Files", ""},
    {"", "Information", ""},
};

// Matches the whole text, dashes included, so "--script=FILE" is not found until the value has
// been cut off. The pointer is into the constant table and stays valid; nullptr means no such
// option.
const ProgramOption* find_option(const std::string& name) {
    for (const ProgramOption& o : kOptions)
        if (name == o.name || (o.short_name && name == o.short_name)) return &o;
    return nullptr;
}

// The error-code form does not throw when the directory cannot be read, for example after it was
// deleted; the result is then "".
std::string current_dir() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::string() : dir.string();
}

// Needs from_ns and to_ns both in nanoseconds, so clip_resolve_ticks must have run before.
bool check_clip(const CommandLine& cl, std::string& error) {
    const ClipOptions& c = cl.options.clip;
    // With no file to render, the line is good only if no video option was seen. Otherwise the
    // last one is named: "--video-crt" alone gives "--video-crt needs --video FILE".
    if (c.path.empty()) return cl.clip_option.empty() || (error = cl.clip_option + " needs --video FILE", false);
    if (!cl.options.wav_path.empty())
        return error = "--wav and --video cannot be used together (the run repeats exactly: render it twice)", false;
    // Equal times are refused too, since the clip would have no length. With only one of the two
    // given there is nothing to compare.
    if (c.has_from && c.has_to && c.to_ns <= c.from_ns) return error = "--to must come after --from", false;
    // An empty text means the format is usable, so error serves as both the message and the
    // result.
    error = video_format_problem(c.path);
    return error.empty();
}

// Each argument by the table, and the settings; no file read yet.
bool read_arguments(int argc, const char* const* argv, CommandLine& cl, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Looked up before any cutting, which is how "-h" and "-V" get past the next test although
        // they lack the two dashes.
        const ProgramOption* opt = find_option(arg);
        if (!opt && arg.rfind("--", 0) != 0)
            return error = "unexpected argument '" + arg + "' (see zarvok --help)", false;
        std::string value;
        bool has_value = false;
        // Cuts at the first '=' only, so "--com=1=pty" leaves "--com" with the value "1=pty". An
        // argument already found whole has no value to cut.
        if (const size_t eq = arg.find('='); !opt && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        // Settings live in their own table and are known there without the dashes. They are only
        // collected here, because the settings file has to be applied before them.
        if (const std::string name = arg.substr(2); !opt && settings_known(name)) {
            const bool alone = settings_is_switch(name);
            if (!has_value && !alone) {
                if (i + 1 >= argc) return error = arg + " needs a value", false;
                value = argv[++i];
            }
            // A switch standing alone means "yes" and never takes the next argument; "--name=no"
            // keeps its "no". Another setting uses the value after '=' or the argument that
            // follows.
            cl.settings.emplace_back(name, has_value || !alone ? value : "yes");
            if (cl.desktop_only.empty()) cl.desktop_only = arg;
            continue;
        }
        // The second search, now that "=value" is off the name.
        if (!opt) opt = find_option(arg);
        if (!opt) return error = "unknown option '" + arg + "' (see zarvok --help)", false;
        // Messages from here on use the long name, even when the short one was typed.
        arg = opt->name;
        // A required value is the next argument whatever it looks like, even one that starts with
        // dashes. An optional value is taken only after '=': in "--write-config my.conf" the
        // second word is read as an argument of its own and refused.
        if (opt->takes == V::Required && !has_value) {
            if (i + 1 >= argc) return error = arg + " needs a value", false;
            value = argv[++i];
        } else if (opt->takes == V::None && has_value) {
            return error = arg + " takes no value", false;
        }
        // Only noted, not refused, because --headless may come later on the line. The first such
        // option is kept for the message.
        if (opt->mode == M::Headless && cl.headless_only.empty()) cl.headless_only = arg;
        if (opt->mode == M::Desktop && cl.desktop_only.empty()) cl.desktop_only = arg;
        // Applied in the order given, so a repeated option that stores a plain value, such as
        // --ticks, ends with the last one.
        if (!opt->apply(cl, value, error)) return false;
    }
    return true;
}

}  // namespace

std::span<const ProgramOption> program_options() { return kOptions; }

const char* option_section_help(OptionSection s) { return kSections[static_cast<int>(s)].help; }
const char* option_section_title(OptionSection s) { return kSections[static_cast<int>(s)].title; }
const char* option_section_help_after(OptionSection s) { return kSections[static_cast<int>(s)].help_after; }

// Reads the defaults from freshly made option structs, so the texts follow a change of default by
// themselves: a width of 960 and a height of 720 give "960x720".
std::vector<std::pair<std::string, std::string>> command_line_figures(bool for_help) {
    const ClipOptions clip;
    const MachineConfig machine;
    std::vector<std::pair<std::string, std::string>> f = {
        {"{fixed-start-time}", start_time_text(kFixedStartTimeS)},
        {"{idle-ticks}", std::to_string(kScriptIdleTicks)},
        {"{video-size}", std::to_string(clip.width) + "x" + std::to_string(clip.height)},
        {"{heap}", std::to_string(machine.heap_budget_bytes)},
        {"{printer-file}", machine.printer_file},
    };
    if (for_help) f.emplace_back("{video-formats}", video_formats_help());
    return f;
}

// Replaces each occurrence of each word. After a replacement the search goes on behind the
// inserted value, so a value that contained its own word could not loop forever.
std::string command_line_fill(std::string text, const std::vector<std::pair<std::string, std::string>>& figures) {
    for (const auto& [word, value] : figures)
        for (size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += value.size())
            text.replace(at, word.size(), value);
    return text;
}

std::string command_line_help() {
    const auto figures = command_line_figures(true);
    std::string out;
    // Runs up to Information, which therefore has to stay the enum's last section for --help to
    // show them all.
    for (int section = 0; section <= static_cast<int>(S::Information); ++section) {
        const auto s = static_cast<OptionSection>(section);
        if (section > 0) out += "\n";
        out += option_section_help(s);
        if (s == S::Desktop) out += settings_help();
        for (const ProgramOption& o : kOptions) {
            if (o.section != s) continue;
            std::string head = "  ";
            if (o.short_name) head += std::string(o.short_name) + ", ";
            head += o.name;
            if (o.takes == V::Required) head += std::string(" ") + o.value;
            // The brackets around "=FILE" show that this value must be joined to the name, as
            // read_arguments demands; a required value is shown after a space.
            if (o.takes == V::Optional) head += std::string("[=") + o.value + "]";
            out += settings_help_entry(head, command_line_fill(o.help, figures));
        }
        out += option_section_help_after(s);
    }
    return out;
}

bool command_line_parse(int argc, const char* const* argv, CommandLine& cl, std::string& error) {
    // Comes before the test for --help, so a malformed argument is reported even when help was
    // asked for.
    if (!read_arguments(argc, argv, cl, error)) return false;
    FrontendOptions& o = cl.options;
    // Help and version skip the remaining checks and read no file, so a broken settings file or
    // script cannot keep them from being shown.
    if (cl.help || cl.version) return true;
    // desktop_only also holds the first desktop setting seen, so those are refused here as well
    // and never dropped silently in a headless run.
    if (o.headless && !cl.desktop_only.empty())
        return error = cl.desktop_only + " is for the desktop front end, not with --headless", false;
    if (!o.headless && !cl.headless_only.empty()) return error = cl.headless_only + " needs --headless", false;
    if (cl.force && !cl.write_config) return error = "--force goes only with --write-config", false;
    if (!o.record_path.empty() && !o.replay_path.empty())
        return error = "--record and --replay cannot be used together", false;
    if (!o.headless) {
        // The file first, so that the command line wins; a bad line is skipped.
        settings_load(settings_default_path(), o, cl.notes);
        // Unlike a bad line in the file, a bad value given on the command line ends the parse.
        for (const auto& [name, value] : cl.settings)
            if (!settings_apply(name, value, o, error)) return false;
    }

    if (o.headless && !o.script_path.empty()) {
        // A headless script is checked and summarised here, then marked as streamed, while a
        // replay is loaded whole into o.script below. The directory is kept with it as it is at
        // this moment.
        if (!script_check(o.script_path, o.script_summary, error)) return false;
        o.script_streamed = true;
        o.script_dir = current_dir();
    } else if (!o.replay_path.empty()) {
        if (!script_load(o.replay_path, o.script, error)) return false;
    }
    // Must come before recording_check and clip_resolve_ticks, which both take the start time. A
    // headless run gets a fixed one so that it repeats exactly; the window takes the host's clock.
    if (!cl.start_time_given) o.machine.start_time_s = o.headless ? kFixedStartTimeS : start_time_host_now();
    // A recording plays on the PC it was made on, or not at all.
    const std::string& played = o.headless ? o.script_path : o.replay_path;
    // The three flags, in this order, separate values the user gave from mere defaults. With
    // nothing to play there is nothing to check.
    if (!played.empty() &&
        !recording_check(played, o.machine, {cl.start_time_given, cl.heap_given, cl.ems_given}, error))
        return false;
    // Needed before check_clip compares the two times: with "--from 10 --to 1730t" the fields hold
    // 10,000,000,000 nanoseconds and a bare count of 1730, and the end would seem to lie before
    // the start.
    clip_resolve_ticks(o.clip, o.machine.start_time_s);
    return check_clip(cl, error);
}
