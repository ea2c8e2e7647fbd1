// Shift+F12: the session's last seconds as a video clip, made while play goes on.
//
// The window keeps the session's input from power-on, as the script lines a
// --record writes, and each file the game read, as it was at its first read.
// A clip is the program started afresh (/proc/self/exe, no shell) as a
// headless render of that input from power-on, in a scratch directory seeded
// with those files, so nothing of the player's is written; the parent never
// waits for it, and reaps it from its frame loop.
//
//   input ──> keep() ──> lines in memory (at most kReplayKeptMax_bytes)
//   host_open_read ──> the file's bytes, first read only
//   save() ──> scratch/input.txt + scratch/data/ ──> posix_spawn zarvok --headless
//              --script ... --video ... --from ... --to ... --data-dir scratch/data
//   poll() ──> waitpid WNOHANG ──> the clip moved to the videos directory
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frontend/shared/frontend_options.h"
#include "frontend/shared/script.h"

// What the session keeps of its input at most; past it no clip can be made.
constexpr size_t kReplayKeptMax_bytes = 16u << 20;
// What a file the game reads may hold and still be kept.
constexpr size_t kReplayFileMax_bytes = 4u << 20;

// What a clip's start and end come to, for a run that is at tick now.
struct ReplaySpan {
    uint32_t from_tick = 0, to_tick = 0;
};
// The last `seconds` (18.2065 ticks a second), from power-on at the earliest,
// whose last picture is that of tick last_tick.
ReplaySpan replay_span(uint32_t last_tick, int seconds);

// The clip's file name for a local time: zarvok-YYYYMMDD-HHMMSS.webm.
std::string replay_file_name(int64_t unix_s);

// What the child is started with (argv[0] the program's name); paths absolute.
struct ReplayRender {
    std::string script, video, data_dir;
    ReplaySpan span;
    MachineConfig machine;
};
std::vector<std::string> replay_child_args(const ReplayRender& r);

// A message for the player: two short lines for the sign over the picture,
// and the whole of it for the terminal.
struct ReplayNote {
    std::string sign;   // "Clip saved:\nNAME"
    std::string line;   // "saved clip PATH"
    bool error = false;
};

// Which tick's picture is the one the window showed: a clip's picture of a
// tick is the screen as the tick ended (Console::take_tick_end), the
// window's frames are taken whenever the screen changed.
class ReplayPictures {
public:
    // The screen as tick ended.
    void tick_ended(uint32_t tick, uint64_t screen_hash);
    // A frame handed to the window, taken at machine time machine_ns.
    void handed(uint64_t machine_ns, uint64_t screen_hash);
    // The latest tick that ended, from the tick of the picture shown
    // (shown_tick: the tick it was taken in) to before now_tick, whose
    // picture was that picture; else shown_tick, whose end is still to come.
    uint32_t last_tick(uint64_t shown_ns, uint32_t shown_tick, uint32_t now_tick) const;

private:
    static constexpr uint32_t kTicks = 256, kFrames = 16;
    struct Ended {
        uint32_t tick = UINT32_MAX;
        uint64_t hash = 0;
    };
    struct Frame {
        uint64_t machine_ns = UINT64_MAX, hash = 0;
    };
    Ended ended_[kTicks];
    Frame frames_[kFrames];
    uint32_t next_frame_ = 0;
};

// The screen as a clip's picture is made of it (mode, colours, pixels or text).
uint64_t replay_screen_hash(uint8_t mode, const uint8_t* dac, const uint8_t* pixels, const uint8_t* cells);

// The files kept so far: each name under the data directory, with its contents.
std::map<std::string, std::string> replay_read_files();

class InstantReplay {
public:
    InstantReplay() = default;
    InstantReplay(const InstantReplay&) = delete;
    InstantReplay& operator=(const InstantReplay&) = delete;
    ~InstantReplay();

    // The session's PC and settings; its data directory is the current one.
    // Keeps the files the game reads from now on.
    void begin(const FrontendOptions& options);
    // A command the game is given (shots and dumps are left out).
    void keep(const ScriptCommand& cmd);
    // From here on the session cannot be played again from what is kept.
    void cannot(const std::string& why);
    // Starts a clip of the last clip-seconds whose last picture is that of
    // tick last_tick; the note says it started, or why not.
    ReplayNote save(uint32_t last_tick);
    // At the frame loop: true with the note when a clip's render ended.
    bool poll(ReplayNote& note);
    // At the end of the program: waits for a render still running (at most
    // wait_ms, then ends it), and stops keeping files.
    bool finish(int wait_ms, ReplayNote& note);

    size_t kept_bytes() const { return kept_.size(); }
    bool busy() const { return pid_ > 0; }

private:
    void done(int status, ReplayNote& note);
    void clean();

    std::vector<std::string> header_;
    MachineConfig machine_;
    int seconds_ = 30;
    std::string kept_;          // the input, as script lines
    std::string cannot_;        // why the session cannot be played again ("" when it can)
    pid_t pid_ = -1;
    std::string scratch_, video_, target_;
};
