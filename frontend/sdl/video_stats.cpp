/*
 * Keeps the counts and times under one mutex, so the copy that snapshot() hands out is consistent
 * even while presents are still being recorded.
 */
#include "frontend/sdl/video_stats.h"

void VideoStatsRecorder::opened(const std::string& renderer, int window_w, int window_h, int refresh_hz) {
    std::lock_guard<std::mutex> lock(mutex_);
    stats_.renderer = renderer;
    stats_.window_w = window_w;
    stats_.window_h = window_h;
    stats_.refresh_hz = refresh_hz;
}

void VideoStatsRecorder::presented(uint64_t now_ns, uint64_t frame_ns, bool pictured) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.presents;
    if (!stats_.first_present_ns) stats_.first_present_ns = now_ns;
    if (pictured && !stats_.first_picture_ns) stats_.first_picture_ns = now_ns;
    // Key down at 5 ms: a frame taken at 4 leaves it pending; one taken at 7 and presented at 9
    // records 4 ms.
    if (key_down_ns_ && frame_ns > key_down_ns_) {
        stats_.key_to_present_ms.push_back(static_cast<double>(now_ns - key_down_ns_) / 1e6);
        key_down_ns_ = 0;
    }
}

void VideoStatsRecorder::paused() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.pauses;
}

VideoStats VideoStatsRecorder::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}
