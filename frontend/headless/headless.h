// The headless front end: no window and no sound device. It drives the console
// tick by tick, hands it the script's input to play by its tick count (the
// player writes the screenshots and dumps the script asks for), renders the
// speaker to a WAV file, and ends the run.
//
//   script command at tick T --console.schedule--> played at tick T
//   speaker_drain --> speaker_synth --> WAV samples (finished at the run's end)
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/shared/console.h"
#include "frontend/shared/frontend_options.h"
#include "frontend/shared/input_script.h"

class VideoClip;

class HeadlessRun {
public:
    explicit HeadlessRun(const FrontendOptions& options);
    ~HeadlessRun();

    // Starts the --video clip; false (error set) when it cannot be written.
    bool open_video(const ClipOptions& clip, std::string& error);
    VideoClip* clip() { return clip_.get(); }

    // The tick at which the run ends, unless a quit command comes first.
    bool has_end_tick() const { return has_end_tick_; }
    uint32_t end_tick() const { return end_tick_; }

    // Hands the console the script's commands of the ticks up to tick, read
    // from the file as they come when it is streamed.
    void feed(Console& console, uint32_t tick);

private:
    const FrontendOptions& options_;
    ScriptReader reader_;
    ScriptCommand next_;
    bool has_next_ = false;
    size_t fed_ = 0;  // of options.script
    bool has_end_tick_ = false;
    uint32_t end_tick_ = 0;
    std::unique_ptr<VideoClip> clip_;
};

// Powers the PC on and runs the game headless: the exit status, after a
// message when the run cannot start. The program's chain, if it asks for one
// and it can be started, replaces the process.
int headless_run(const FrontendOptions& options);
