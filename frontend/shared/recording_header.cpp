/*
 * Describes the setup a recording was made with, and checks it when the recording is played back.
 * The header lists the version, start time, heap, EMS and a fixed set of environment variables.
 * The check reads those lines back, refuses another version or environment, and refuses command
 * line options that contradict the recording. If all agree, the recorded settings are copied into
 * the machine's configuration.
 */
#include "frontend/shared/recording_header.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

const char* const kRecordingEnvironment[6] = {"PXVSOUND", "PXV_JOYSTICK", "PXV", "PXVCURSOR", "PXVCOLOR", "KBDXT"};

namespace {

// Both texts are written and matched from these constants; changing either makes existing
// recordings unrecognised by the check.
const char kFirstLine[] = "Zarvok input, recorded by zarvok ";
const char kKey[] = "recorded-with ";

// A variable set to nothing gives "env PXV=" and a missing one "env PXV unset", so the two count
// as different.
std::string env_line(const char* name) {
    const char* value = std::getenv(name);
    return std::string("env ") + name + (value ? std::string("=") + value : std::string(" unset"));
}

// "NAME=value" or "NAME unset" as the user would read it.
std::string env_words(const std::string& line) {
    // Drops the four characters of "env ", so "env PXV=1" reads "PXV=1".
    const std::string rest = line.substr(4);
    const size_t eq = rest.find('=');
    if (eq != std::string::npos) return rest;
    return rest.substr(0, rest.find(' ')) + " unset";
}

}  // namespace

std::string recording_calendar_text(int64_t s) {
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm tm{};
    gmtime_r(&t, &tm);  // the machine's seconds count local time as if it were UTC
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

std::vector<std::string> recording_header(const MachineConfig& config) {
    // The lines carry no comment mark; recording_check expects "# " in front of each, so whoever
    // writes them out must add it.
    std::vector<std::string> lines = {
        kFirstLine + std::string(ZARVOK_VERSION),
        "play it back with: zarvok --replay FILE, or render it: zarvok --headless --script FILE --video OUT.webm",
        "(the lines below are checked: the same version and environment, the PC set up as then)",
        kKey + std::string("start-time ") + recording_calendar_text(config.start_time_s),
        kKey + std::string("heap ") + std::to_string(config.heap_budget_bytes),
        kKey + std::string("ems ") + (config.ems ? "yes" : "no"),
    };
    for (const char* name : kRecordingEnvironment) lines.push_back(kKey + env_line(name));
    return lines;
}

bool recording_check(const std::string& path, MachineConfig& config, const RecordingGiven& given,
                     std::string& error) {
    std::ifstream in(path);
    std::string line;
    // A file that cannot be read, or does not open with the recorder's line, is not treated as a
    // recording: the answer is true and config stays as it was.
    if (!in || !std::getline(in, line)) return true;
    // Files with CR LF line ends would otherwise fail the version comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string first = std::string("# ") + kFirstLine;
    if (line.rfind(first, 0) != 0) return true;
    const std::string version = line.substr(first.size());
    const std::string what = path + " was recorded ";
    if (version != ZARVOK_VERSION) {
        error = what + "by zarvok " + version + ", and this is zarvok " ZARVOK_VERSION
                ": another version may play another game from the same input";
        return false;
    }
    // Settings are gathered in a copy, so a refusal further down leaves config untouched.
    MachineConfig recorded = config;
    bool has_start = false, has_heap = false, has_ems = false;
    std::vector<std::string> env_seen;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#", 0) != 0) break;  // the header ends where the input starts
        const std::string key = std::string("# ") + kKey;
        // Other comment lines in the header, such as the playback hint, are passed over.
        if (line.rfind(key, 0) != 0) continue;
        const std::string item = line.substr(key.size());
        const size_t space = item.find(' ');
        const std::string name = item.substr(0, space), value = space == std::string::npos ? "" : item.substr(space + 1);
        if (name == "env") {
            // Takes the name up to '=' or the blank, so "PXV=1" and "PXV unset" both give PXV,
            // then builds the line this environment would have written. Comparing whole lines
            // covers value and unset alike.
            const std::string here = env_line(value.substr(0, value.find_first_of("= ")).c_str());
            if (here != item) {
                error = what + "with " + env_words(item) + ", and here " + env_words(here) +
                        ": the game reads its settings from the environment; set it as then to play the same game";
                return false;
            }
            continue;
        }
        if (name == "start-time") {
            struct std::tm tm{};
            // A time that does not parse is ignored and has_start stays false, so config keeps its
            // own.
            if (!strptime(value.c_str(), "%Y-%m-%dT%H:%M:%S", &tm)) continue;
            // timegm undoes the gmtime_r used when writing, so the seconds come back exactly and
            // no time zone enters.
            recorded.start_time_s = static_cast<int64_t>(timegm(&tm));
            has_start = true;
        } else if (name == "heap") {
            recorded.heap_budget_bytes = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            has_heap = true;
        } else if (name == "ems") {
            recorded.ems = value == "yes";
            has_ems = true;
        }
    }
    auto differs = [&](bool has, bool was_given, bool same, const std::string& then, const std::string& now) {
        // Only an option the user gave can conflict; one left out gives way to the recorded value.
        if (!has || !was_given || same) return false;
        error = what + "with " + then + ", and the command line asks for " + now +
                ": leave it out to play the recorded game";
        return true;
    };
    // Stops at the first conflict, so error names a single option.
    if (differs(has_start, given.start_time, recorded.start_time_s == config.start_time_s,
                "--start-time " + recording_calendar_text(recorded.start_time_s),
                "--start-time " + recording_calendar_text(config.start_time_s)) ||
        differs(has_heap, given.heap, recorded.heap_budget_bytes == config.heap_budget_bytes,
                "--heap " + std::to_string(recorded.heap_budget_bytes),
                "--heap " + std::to_string(config.heap_budget_bytes)) ||
        differs(has_ems, given.ems, recorded.ems == config.ems, recorded.ems ? "EMS" : "--no-ems",
                config.ems ? "EMS" : "--no-ems"))
        return false;
    // Reached only when nothing conflicts. Items absent from the header keep the caller's values.
    if (has_start) config.start_time_s = recorded.start_time_s;
    if (has_heap) config.heap_budget_bytes = recorded.heap_budget_bytes;
    if (has_ems) config.ems = recorded.ems;
    return true;
}
