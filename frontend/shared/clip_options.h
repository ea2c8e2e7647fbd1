// What the command line asks of a rendered clip (--video and its options).
#pragma once
#include <cstdint>
#include <string>

struct ClipOptions {
    std::string path;               // --video FILE; "" when no clip is rendered
    int width = 960, height = 720;  // --video-size WxH
    bool crt = false;               // --video-crt
    int fps = 0;                    // --video-fps N; 0: one frame per picture shown, at its own time
    bool has_from = false, has_to = false;
    uint64_t from_ns = 0, to_ns = 0;  // --from, --to: machine time since power-on
    bool from_in_ticks = false, to_in_ticks = false;  // given as ticks: from_ns, to_ns count ticks

    // Set by a split render for each of its parts (frontend/headless/video_split.h).
    std::string part_codecs_of;     // the whole clip's file: a part is Matroska with its codecs
    bool part_video = true, part_audio = true;
    bool has_origin = false;
    uint64_t origin_ns = 0;         // times count from here, not from the part's start
    uint64_t* report = nullptr;     // shared with the render: machine time reached, frames made
};

// Applies one of the clip's options (the command line's table names them,
// command_line.h); false with error set on a bad value.
bool clip_option_apply(const std::string& name, const std::string& value, ClipOptions& out, std::string& error);
// A time of the run: seconds ("95", "95.5"), [HH:]MM:SS[.fff], or clock ticks
// ("1730t": *ticks set, *value the count) .
bool clip_parse_time(const std::string& text, uint64_t* value, bool* ticks);
// --from and --to as machine times, for a machine powered on at start_time_s.
void clip_resolve_ticks(ClipOptions& clip, int64_t start_time_s);
