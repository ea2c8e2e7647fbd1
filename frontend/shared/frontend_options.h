// What the command line and the settings file ask of a front end. main fills
// it; the headless and the desktop front ends only read it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/shared/clip_options.h"
#include "frontend/shared/script.h"
#include "platform/machine.h"

// A host key (USB usage, as SDL's scancodes number them) sending a PC key.
struct KeyBinding {
    int usage = 0;
    uint16_t key = 0;   // set-1 key as keyboard_key takes it; 0 sends nothing
    bool operator==(const KeyBinding&) const = default;
};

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
    ClipOptions clip;                    // --video and its options

    // Desktop (each also a line of the settings file).
    bool fullscreen = false;
    int scale = 0;                       // 0: chosen from the display
    bool pixel_exact = false;            // integer scaling only, square pixels
    bool crt = false;                    // scanlines, softness and a phosphor mask
    bool screenshot_window = false;      // F12 saves the picture as shown, not the raw screen
    bool pause_on_focus_loss = true;     // the whole PC stops while the window is in the background
    int audio_latency_ms = 12;           // sound queued ahead of the device
    int volume = 100;                    // percent of the sound's level, applied at the device
    int clip_seconds = 30;               // what Shift+F12 saves: the session's last seconds
    bool mono_window = false;            // a second window for the monochrome screen
    int dead_zone_percent = 10;          // stick deflection taken as centred
    std::vector<KeyBinding> bindings;    // over the keys' own places; later ones win
    std::vector<std::string> pad;        // "BUTTON KEY" over the standard pad layout (pad_layout.h); later ones win
    std::string record_path;             // write the player's input as a script
    std::string replay_path;             // play a script's input back
};
