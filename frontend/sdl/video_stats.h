// What the window thread counts for ZARVOK_STATS: written on the window
// thread, read by the main thread at the end.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct VideoStats {
    std::string renderer;
    int window_w = 0, window_h = 0, refresh_hz = 0;
    uint64_t presents = 0;
    uint64_t pauses = 0;            // times the window lost the focus and the machine stopped
    uint64_t first_present_ns = 0, first_picture_ns = 0;   // wall time; 0 when none yet
    std::vector<double> key_to_present_ms;
};

class VideoStatsRecorder {
public:
    void opened(const std::string& renderer, int window_w, int window_h, int refresh_hz);
    // A key went down to the machine at now_ns (wall time).
    void key_down(uint64_t now_ns) { key_down_ns_ = now_ns; }
    // A picture presented at now_ns, of a frame taken at frame_ns; pictured:
    // a picture with anything on it has been shown. The first frame taken
    // after a key closes that key's time to the picture.
    void presented(uint64_t now_ns, uint64_t frame_ns, bool pictured);
    void paused();
    VideoStats snapshot() const;

private:
    mutable std::mutex mutex_;
    VideoStats stats_;
    uint64_t key_down_ns_ = 0;      // window thread only
};
