// The desktop's input as an input script (format: frontend/shared/script.h).
//
// ScriptRecorder writes what the player did, one command a line. ScriptPlayer
// feeds commands into the machine by tick count with the headless front end's
// rules (commands of a tick in order, once its tick is reached; key events one
// at a time, each when the one before has been delivered; typed characters
// paced by the BIOS buffer), so a recording, played back either way, repeats
// the run it came from.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "frontend/shared/script.h"

// The command as a script line without its line end; "" when it cannot be
// written (a key without a name).
std::string script_line(const ScriptCommand& cmd);

// A file named by a script, fixed to where the run started, whatever directory
// the game changes to later.
std::string script_absolute_path(const std::string& path);

class ScriptRecorder {
public:
    ~ScriptRecorder();
    // Creates the file and writes the comment lines of header (each gets "# ").
    bool open(const std::string& path, const std::vector<std::string>& header, std::string& error);
    // Appends one line; false when the command has no script form.
    bool write(const ScriptCommand& cmd);
    void close();
    bool is_open() const { return file_ != nullptr; }

private:
    FILE* file_ = nullptr;
};

// Without a tick limit or a quit command, a scripted run ends this long after
// its last input.
constexpr uint32_t kScriptIdleTicks = 1092;
// The tick at which a scripted run ends: the tick limit when there is one,
// else kScriptIdleTicks after the last input unless a quit command ends it.
// False when only the script's quit ends the run.
bool script_end_tick(const std::vector<ScriptCommand>& script, bool has_tick_limit, uint32_t tick_limit,
                     uint32_t* end_tick);

// How far into its tick machine time is, in whole microseconds: with the
// tick, when a command given now runs in a replay.
uint32_t script_in_tick_us();

class ScriptPlayer {
public:
    // Commands come in tick order.
    void add(ScriptCommand cmd);
    // Runs what is due at this tick count, in_tick_us into the tick; call at
    // every service point.
    void service(uint32_t now_tick, uint32_t in_tick_us);
    // Nothing left to run or deliver.
    bool done() const { return script_.empty() && keys_.empty() && releases_.empty() && shots_.empty(); }
    bool quit_sent() const { return quit_sent_; }
    // A shot is the picture of its tick: taken when the tick ends (a game
    // that draws a frame a tick has drawn it then), or when the program is
    // about to end, whichever comes first.
    bool shots_pending() const { return !shots_.empty(); }
    void take_shots();

private:
    struct KeyEvent {
        uint16_t key;
        bool down;
        bool char_done;  // last event of a typed character
    };
    struct Release {
        uint32_t tick;
        uint16_t key;
    };
    void run(const ScriptCommand& cmd, uint32_t now);
    void pump_keys(uint32_t now);

    std::deque<ScriptCommand> script_;
    std::deque<KeyEvent> keys_;
    std::vector<Release> releases_;
    bool pacing_ = false;
    uint32_t paced_at_tick_ = 0;
    bool quit_sent_ = false;
    std::vector<std::string> shots_;
};
