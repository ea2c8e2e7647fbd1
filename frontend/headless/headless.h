// The headless front end: no window and no sound device. It plays a script's
// input into the machine by its tick count, writes the screenshots and dumps
// the script asks for, renders the speaker to a WAV file, and ends the run.
//
//   script command at tick T --service()--> keyboard_key / mouse / game port
//   speaker_drain --> speaker_synth --> WAV samples (written at process exit)
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/shared/frontend_options.h"
#include "frontend/shared/input_script.h"
#include "frontend/shared/session.h"

class VideoClip;

class HeadlessFrontend final : public SessionFrontend {
public:
    explicit HeadlessFrontend(const FrontendOptions& options);
    ~HeadlessFrontend() override;
    void service() override;
    void finish() override;

    // Starts the WAV file at the machine's present time; false (error set)
    // when it cannot be created.
    bool open_wav(const std::string& path, std::string& error);
    // Starts the --video clip; false (error set) when it cannot be written.
    bool open_video(const ClipOptions& clip, std::string& error);

    // The tick at which the run ends, unless a quit command comes first.
    bool has_end_tick() const { return has_end_tick_; }
    uint32_t end_tick() const { return end_tick_; }

private:
    // Hands the player the commands of the ticks up to now, read as they come.
    void feed(uint32_t now);

    ScriptPlayer player_;
    ScriptReader reader_;
    ScriptCommand next_;
    bool has_next_ = false;
    bool has_end_tick_ = false;
    uint32_t end_tick_ = 0;
    std::unique_ptr<VideoClip> clip_;
};

// Powers the PC on and runs the game headless. Returns only when the run
// cannot start: the exit status, after a message.
int headless_run(const FrontendOptions& options);
