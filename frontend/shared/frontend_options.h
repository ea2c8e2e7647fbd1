// What the command line asks of a front end. main fills it; the headless and
// the desktop front ends only read it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/shared/script.h"
#include "platform/machine.h"

struct FrontendOptions {
    MachineConfig machine;

    // Headless.
    bool headless = false;
    std::string script_path;             // "" when no script
    std::vector<ScriptCommand> script;   // parsed --replay for the desktop, or a script given in memory
    // --script is checked whole before the run and then read as it is played.
    bool script_streamed = false;
    ScriptSummary script_summary;
    std::string script_dir;              // where the script's relative shot and dump files go
    bool has_tick_limit = false;
    uint32_t tick_limit = 0;             // --ticks
    std::string wav_path;                // "" when no WAV is written

    // Desktop.
    bool fullscreen = false;
    int scale = 0;                       // 0: chosen from the display
    bool pixel_exact = false;            // integer scaling only, square pixels
    bool mono_window = false;            // a second window for the monochrome screen
    std::string record_path;             // write the player's input as a script
    std::string replay_path;             // play a script's input back
};
