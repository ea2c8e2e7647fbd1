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
    std::vector<ScriptCommand> script;   // parsed --script, or --replay for the desktop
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
