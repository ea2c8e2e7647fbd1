#include "frontend/headless/video_clip.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"

namespace {

constexpr uint32_t kClipSampleRateHz = 48000;
// Text blinks as the window blinks it: characters 16 refreshes of 70 Hz on
// and 16 off, the cursor 8 and 8.
constexpr uint64_t kCharBlinkNs = 228'571'429;
constexpr uint64_t kCursorBlinkNs = 114'285'714;

// The screen of a frame (or, with no frame, the machine's now), text blinking
// as the window blinks it at machine time now_ns.
void screen_of(const ConsoleFrame* f, uint64_t now_ns, ScreenPicture& out) {
    const uint8_t mode = f ? f->mode : vga_mode();
    const uint8_t* dac = f ? f->dac : vga_dac();
    if (mode == kModeGraphics) {
        screen_picture_graphics(f ? f->pixels : pc_segment(kSegVga), dac, out);
        return;
    }
    TextCursor cursor = f ? text_cursor(f->cursor_shape, f->cursor_column, f->cursor_row)
                          : text_cursor(vga_cursor_shape(), vga_cursor_column(), vga_cursor_row());
    cursor.visible &= now_ns / kCursorBlinkNs % 2 == 0;
    screen_picture_text(f ? f->cells : pc_segment(kSegColorText), dac, cursor, now_ns / kCharBlinkNs % 2 == 0, out);
}

std::string clock_text(double s) {
    const long t = static_cast<long>(s + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", t / 60, t % 60);
    return buf;
}

}  // namespace

bool VideoClip::open(const ClipOptions& options, uint64_t end_ns, std::string& error) {
    options_ = options;
    end_ns_ = options.has_to ? (end_ns ? std::min(end_ns, options.to_ns) : options.to_ns) : end_ns;
    VideoEncodeConfig config;
    config.path = options.path;
    config.width = options.width;
    config.height = options.height;
    config.fps = options.fps;
    config.sample_rate_hz = kClipSampleRateHz;
    config.codecs_of = options.part_codecs_of;
    config.video = options.part_video;
    config.audio = options.part_audio;
    if (!encoder_.open(config, error)) return false;
    frame_.assign(static_cast<size_t>(options.width) * options.height, 0xFF000000u);
    show_progress_ = isatty(STDERR_FILENO) == 1 && !options.report;
    wall_start_ = wall_shown_ = std::chrono::steady_clock::now();
    return true;
}

// The clip begins at --from (or power-on), though the service point that
// starts it may come up to a millisecond later: its streams' zero is that
// moment, and what the speaker did in between is its state now.
void VideoClip::start(uint64_t now_ns) {
    started_ = true;
    start_ns_ = options_.has_from ? std::min(options_.from_ns, now_ns) : 0;
    origin_ns_ = options_.has_origin ? std::min(options_.origin_ns, start_ns_) : start_ns_;
    if (options_.fps) {
        // The first frame of the grid at or after the start (the part before ends there).
        const uint64_t fps = static_cast<uint64_t>(options_.fps);
        next_grid_ = ((start_ns_ - origin_ns_) * fps + 999'999'999) / 1'000'000'000;
    }
    speaker_stream_begin(speaker_, kClipSampleRateHz, start_ns_);
}

void VideoClip::scale_picture() {
    const int w = options_.width, h = options_.height;
    const PictureRect r = picture_rect(w, h, shown_.w, shown_.h, false);
    const uint32_t* src = shown_.pixels.data();
    if (options_.crt) {
        source_ = shown_.pixels;
        crt_soften(source_.data(), shown_.w, shown_.h);
        src = source_.data();
    }
    scaler_.configure(shown_.w, shown_.h, r.w, r.h);
    uint32_t* at = frame_.data() + static_cast<size_t>(r.y) * w + r.x;
    scaler_.scale(src, at, w);
    if (options_.crt) {
        crt_.configure(r.w, r.h, shown_.w, shown_.h);
        for (int y = 0; y < r.h; ++y) crt_.apply_row(at + static_cast<size_t>(y) * w, y);
    }
    scaled_ = true;
}

// The grid's frames before until_ns, each the picture shown last (the
// picture of a tick is known once the tick ended).
void VideoClip::grid_to(uint64_t until_ns) {
    const uint64_t fps = static_cast<uint64_t>(options_.fps);
    for (;;) {
        const uint64_t t = next_grid_ * 1'000'000'000 / fps;
        if (origin_ns_ + t >= until_ns) break;
        if (!scaled_) scale_picture();
        if (!encoder_.add_frame(frame_.data(), t)) failed_ = true;
        ++frames_;
        ++next_grid_;
    }
}

// The picture of a tick, shown from its start (or the clip's): a frame of its
// own when it changed (variable rate), or the picture the grid repeats from then.
void VideoClip::picture_of_tick(uint32_t tick, const ConsoleFrame* f) {
    const uint64_t at = std::max(machine_tick_start_ns(tick), start_ns_);
    if (options_.fps && pictured_) grid_to(at);
    pictured_ = true;
    last_pictured_ = tick;
    screen_of(f, at, picture_);
    const bool changed = picture_.w != shown_.w || picture_.h != shown_.h || picture_.pixels != shown_.pixels;
    if (changed) {
        std::swap(picture_, shown_);
        scaled_ = false;
        if (picture_.w != shown_.w || picture_.h != shown_.h)  // a new mode: the borders start black again
            std::fill(frame_.begin(), frame_.end(), 0xFF000000u);
    }
    if (options_.fps) return;
    if (!changed && frames_ > 0) return;
    if (!scaled_) scale_picture();
    if (!encoder_.add_frame(frame_.data(), at - origin_ns_)) failed_ = true;
    ++frames_;
}

void VideoClip::sound_to(uint64_t now_ns) {
    samples_.clear();
    speaker_stream_render(speaker_, now_ns, samples_);
    if (!samples_.empty() && !encoder_.add_samples(samples_.data(), samples_.size())) failed_ = true;
}

bool VideoClip::service(Console& console) {
    if (stopped_) return true;
    uint64_t now = machine_now_ns();
    uint32_t ended = 0;
    const ConsoleFrame* f = console.take_tick_end(&ended);
    if (!started_) {
        if (options_.has_from && now < options_.from_ns) {
            speaker_stream_drop(speaker_);
            return false;
        }
        start(now);
        if (f && machine_tick_start_ns(ended + 1) <= start_ns_) f = nullptr;  // shown before the clip
    }
    const bool at_end = options_.has_to && now >= options_.to_ns;
    if (at_end) now = std::max(options_.to_ns, start_ns_);
    if (f && (!at_end || machine_tick_start_ns(ended) < now)) picture_of_tick(ended, f);
    if (at_end) {
        // The tick running at --to has not ended: its picture is the screen now.
        const uint32_t tick = machine_ticks_since_start();
        const uint32_t last = machine_tick_start_ns(tick) >= now && tick > 0 ? tick - 1 : tick;
        if (!pictured_ || last_pictured_ < last) picture_of_tick(last, nullptr);
    }
    sound_to(now);
    progress(now, false);
    if (options_.report) {
        __atomic_store_n(&options_.report[0], now, __ATOMIC_RELAXED);
        __atomic_store_n(&options_.report[1], frames_, __ATOMIC_RELAXED);
    }
    if (at_end) {
        stop_ns_ = now;
        stopped_ = true;
    }
    return at_end;
}

void VideoClip::stop() {
    if (stopped_) return;
    stopped_ = true;
    uint64_t now = machine_now_ns();
    if (!started_) start(now);
    if (!pictured_) picture_of_tick(machine_ticks_since_start(), nullptr);  // a clip has a picture
    sound_to(now + 1);  // an event at this very moment is heard too
    stop_ns_ = now;
}

void VideoClip::progress(uint64_t now_ns, bool last) {
    if (!show_progress_) return;
    const auto wall = std::chrono::steady_clock::now();
    if (!last && wall - wall_shown_ < std::chrono::milliseconds(100)) return;
    wall_shown_ = wall;
    const double spent = std::chrono::duration<double>(wall - wall_start_).count();
    const uint64_t begin = options_.has_from ? options_.from_ns : 0;
    std::string line;
    if (end_ns_ > begin) {
        const double done = std::clamp(static_cast<double>(now_ns - std::min(now_ns, begin)) /
                                           static_cast<double>(end_ns_ - begin), 0.0, 1.0);
        constexpr int kBar = 30;
        const int filled = static_cast<int>(done * kBar);
        line = std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(kBar - filled), '.');
        char buf[128];
        const double left = done > 0.001 ? spent * (1.0 - done) / done : 0.0;
        std::snprintf(buf, sizeof buf, " %3d%%  %llu frames  %s left", static_cast<int>(done * 100),
                      static_cast<unsigned long long>(frames_), done > 0.001 ? clock_text(left).c_str() : "?");
        line = "[" + line + "]" + buf;
    } else {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%llu frames, %s of play", static_cast<unsigned long long>(frames_),
                      clock_text(static_cast<double>(now_ns - std::min(now_ns, start_ns_)) / 1e9).c_str());
        line = buf;
    }
    std::fprintf(stderr, "\rzarvok: video %s\033[K%s", line.c_str(), last ? "\n" : "");
    std::fflush(stderr);
}

bool VideoClip::finish(std::string& error) {
    stop();
    // The grid's frames up to the end, so the stream lasts as long as the sound.
    if (options_.fps && !failed_ && pictured_) grid_to(stop_ns_);
    if (!end_ns_) end_ns_ = stop_ns_;
    progress(stop_ns_, true);
    const bool ok = encoder_.finish(stop_ns_ - origin_ns_, error);
    if (failed_ && ok) error = "the video encoder failed";
    return ok && !failed_;
}
