// The window thread: SDL's video, events, game controllers and sound device.
//
//   SDL events ──> InputEvent (keys by position, pointer on 320 x 200, stick) ──> Link ──> machine
//   Link frame (when the machine's screen changed) ──> source picture (320 x 200 from the DAC, or
//   text 720 x 400) ──> sharp scale to the 4:3 rectangle ──> present at the display's refresh
#pragma once
#include <string>

#include "frontend/shared/frontend_options.h"
#include "frontend/sdl/link.h"

struct VideoStats {
    std::string renderer;
    int window_w = 0, window_h = 0, refresh_hz = 0;
    uint64_t presents = 0;
    uint64_t pauses = 0;            // times the window lost the focus and the machine stopped
    uint64_t first_present_ns = 0, first_picture_ns = 0;   // wall time; 0 when none yet
    std::vector<double> key_to_present_ms;
};

// Starts the thread and waits until its window is up. False (error set) when
// no window can be opened.
bool video_start(const FrontendOptions& options, Link* link, std::string& error);
// Ends the thread: closes the windows and the sound device and quits SDL.
void video_stop();
VideoStats video_stats();
