// The window thread: SDL's video, events, game controllers and sound device.
//
//   SDL events ──> InputEvent (keys by position, pointer on 320 x 200, stick) ──> Link ──> machine
//   Link frame (when the machine's screen changed) ──> source picture (320 x 200 from the DAC, or
//   text 720 x 400) ──> sharp scale to the 4:3 rectangle ──> present at the display's refresh
#pragma once
#include <string>

#include "frontend/shared/frontend_options.h"
#include "frontend/sdl/link.h"
#include "frontend/sdl/video_stats.h"

// Starts the thread and waits until its window is up. False (error set) when
// no window can be opened.
bool video_start(const FrontendOptions& options, Link* link, std::string& error);
// Ends the thread: closes the windows and the sound device and quits SDL.
void video_stop();
VideoStats video_stats();
