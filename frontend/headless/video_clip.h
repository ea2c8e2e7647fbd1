// A headless run rendered to a video with its sound (--video), from the
// machine's own clock, at the front end's service points.
//
//   each tick's end (Console::take_tick_end) ──> screen_picture (text blinking
//        on machine time) ──> changed?
//        ──> sharp scale to the 4:3 picture (CRT look on request) ──> encoder at its machine time
//   speaker log ──> SpeakerStream (the window's synthesiser) ──> encoder
//
// Before --from the sound is dropped and nothing is drawn; at --to (or the
// run's end) both streams stop at the same moment.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/shared/clip_options.h"
#include "frontend/shared/console.h"
#include "frontend/shared/crt_look.h"
#include "frontend/shared/picture_geometry.h"
#include "frontend/shared/screen_picture.h"
#include "frontend/shared/speaker_synth.h"
#include "frontend/shared/video_encode.h"

class VideoClip {
public:
    // end_ns: when the run is due to end (0: not known), for the progress shown.
    bool open(const ClipOptions& options, uint64_t end_ns, std::string& error);
    // At every service point of the console, which watches tick ends. True
    // once the clip has reached --to.
    bool service(Console& console);
    // The run ends here: nothing later is rendered.
    void stop();
    // Completes the file. False with error set when it could not be written.
    bool finish(std::string& error);

    uint64_t frames() const { return frames_; }

private:
    void start(uint64_t now_ns);
    void picture_of_tick(uint32_t tick, const ConsoleFrame* f);
    void grid_to(uint64_t until_ns);
    void scale_picture();
    void sound_to(uint64_t now_ns);
    void progress(uint64_t now_ns, bool last);

    ClipOptions options_;
    VideoEncoder encoder_;
    SpeakerStream speaker_;
    std::vector<int16_t> samples_;
    bool started_ = false, stopped_ = false, failed_ = false;
    uint64_t start_ns_ = 0, origin_ns_ = 0, end_ns_ = 0, stop_ns_ = 0;
    bool pictured_ = false;
    uint32_t last_pictured_ = 0;         // the tick of the last picture
    ScreenPicture picture_, shown_;      // the screen now, and in the last frame
    bool scaled_ = false;                // frame_ holds shown_
    std::vector<uint32_t> source_, frame_;
    SharpScaler scaler_;
    CrtMask crt_;
    uint64_t next_grid_ = 0;             // constant rate: the next frame's number
    uint64_t frames_ = 0;
    bool show_progress_ = false;
    std::chrono::steady_clock::time_point wall_start_, wall_shown_;
};
