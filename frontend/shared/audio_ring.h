// The queue between the machine's sound and a sound device that runs on a
// clock of its own.
//
//   producer (machine thread): push(samples, wall time the last one was made)
//   consumer (device thread):  pull(n samples, wall time now)
//
// The two clocks drift apart, and both sides run in uneven steps. The
// consumer absorbs that by reading the ring at a ratio a little off 1
// (at most kAudioRingMaxSkew), steered by the queue's depth smoothed over a
// quarter of a second, so the depth stays at its target. Nothing is dropped
// or held while the depth is anywhere near it; only a queue far too deep (a
// stalled device) is cut back, and only an empty one holds the last level.
// One producer and one consumer; no locks.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

// Real sound cards stay within 0.1 % of their rate; SDL's file-writing drivers
// pace themselves by sleeping and run a few percent slow.
constexpr double kAudioRingMaxSkew = 0.05;

struct AudioRingStats {
    uint64_t callbacks = 0, underruns = 0, dropped_samples = 0;
    double mean_depth_ms = 0.0, max_depth_ms = 0.0;
    // Event to sample leaving the ring (the pull that takes it).
    double latency_median_ms = 0.0, latency_max_ms = 0.0;
    double ratio_min = 1.0, ratio_max = 1.0;   // read ratios used
};

class AudioRing {
public:
    static constexpr uint32_t kSamples = 1 << 15;   // 680 ms at 48 kHz

    // Before either side runs. target_samples: the depth kept at a pull's
    // start; delay_samples: how far the producer's samples already trail its
    // events (counted into the latency).
    void configure(uint32_t rate_hz, uint32_t target_samples, uint32_t delay_samples);

    // Producer. wall_ns: when the moment of the sample after the last one is
    // (or was) now; it may lie ahead, for sound made before its time.
    void push(const int16_t* samples, uint32_t n, uint64_t wall_ns);
    // Producer: stop (the consumer fades to silence and drops what is left),
    // and start again (the queue refills to its target before it plays).
    void pause();
    void resume();

    // Consumer: n samples for the device, at the volume set.
    void pull(int16_t* out, uint32_t n, uint64_t wall_ns);

    // Either side: the level the device plays at, 0 to 100 percent of the
    // samples' own (the queue and its figures keep the samples as made).
    void set_volume(int percent);
    int volume() const { return volume_.load(std::memory_order_relaxed); }

    AudioRingStats stats() const;

private:
    uint32_t rate_hz_ = 48000;
    uint32_t target_ = 480;
    uint32_t delay_samples_ = 0;
    std::array<int16_t, kSamples> ring_{};
    std::atomic<uint64_t> write_{0}, read_{0};
    std::atomic<int64_t> origin_ns_{0};   // wall time of sample 0 on the producer's timeline
    std::atomic<bool> paused_{false};
    std::atomic<int> volume_{100};
    void pull_at_full(int16_t* out, uint32_t n, uint64_t wall_ns);

    // Consumer only.
    bool playing_ = false;
    bool started_ = false;       // played at all yet
    double frac_ = 0.0;          // read position past read_, in samples
    double smoothed_error_ = 0.0;   // depth less target, in samples
    double rates_ = 0.0;            // the drift as the two sides' rates show it
    int rate_windows_ = 0;          // the first rough one, the first whole one, the rest
    uint64_t window_ns_ = 0, window_pulled_ = 0, window_w_ = 0;   // the rates' measuring window
    double window_made_ns_ = 0.0;
    void measure_rates(uint64_t w, uint32_t n, uint64_t wall_ns);
    double ratio_ = 1.0;
    double level_ = 0.0;         // last level sent, held through a dry spell

    // Statistics: the consumer writes, anyone reads.
    static constexpr int kLatencyBins = 1000;   // 0.1 ms each; the last one takes the rest
    std::array<std::atomic<uint32_t>, kLatencyBins> latency_{};
    std::atomic<uint64_t> callbacks_{0}, underruns_{0}, dropped_{0}, depth_sum_{0}, depth_max_{0};
    std::atomic<uint64_t> latency_max_ns_{0};
    std::atomic<int64_t> skew_min_ppm_{0}, skew_max_ppm_{0};
};
