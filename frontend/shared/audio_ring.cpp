#include "frontend/shared/audio_ring.h"

#include <algorithm>
#include <cmath>

#include "frontend/shared/sample_round.h"

namespace {

constexpr double kSmoothingS = 0.25;   // depth error averaged over this
constexpr double kSettleS = 0.5;       // an error of depth is read away over this
constexpr uint64_t kRateWindowNs = 1'000'000'000;   // both sides' rates are measured over this
constexpr double kCutBackS = 0.060;    // deeper than target by this: the device stalled

}  // namespace

void AudioRing::configure(uint32_t rate_hz, uint32_t target_samples, uint32_t delay_samples) {
    rate_hz_ = rate_hz;
    target_ = std::min(target_samples, kSamples / 2);
    delay_samples_ = delay_samples;
}

void AudioRing::push(const int16_t* samples, uint32_t n, uint64_t wall_ns) {
    const uint64_t w = write_.load(std::memory_order_relaxed);
    const uint64_t r = read_.load(std::memory_order_acquire);
    const uint64_t room = kSamples - (w - r);
    const uint64_t take = std::min<uint64_t>(room, n);
    for (uint64_t i = 0; i < take; ++i) ring_[(w + i) % kSamples] = samples[i];
    if (take < n) dropped_.fetch_add(n - take, std::memory_order_relaxed);
    const uint64_t end = w + take;
    origin_ns_.store(static_cast<int64_t>(wall_ns) -
                         static_cast<int64_t>(static_cast<double>(end) * 1e9 / rate_hz_),
                     std::memory_order_relaxed);
    write_.store(end, std::memory_order_release);
}

void AudioRing::pause() { paused_.store(true, std::memory_order_release); }
void AudioRing::resume() { paused_.store(false, std::memory_order_release); }

void AudioRing::set_volume(int percent) { volume_.store(std::clamp(percent, 0, 100), std::memory_order_relaxed); }

void AudioRing::pull(int16_t* out, uint32_t n, uint64_t wall_ns) {
    pull_at_full(out, n, wall_ns);
    const int volume = volume_.load(std::memory_order_relaxed);
    if (volume == 100) return;
    const double gain = volume / 100.0;
    for (uint32_t i = 0; i < n; ++i) out[i] = round_sample(out[i] * gain);
}

void AudioRing::pull_at_full(int16_t* out, uint32_t n, uint64_t wall_ns) {
    if (paused_.load(std::memory_order_acquire)) {
        // Muted: a short fade from the last level, and nothing kept for later.
        for (uint32_t i = 0; i < n; ++i) {
            level_ = std::fabs(level_) < 1.0 ? 0.0 : level_ * 0.98;   // about 1 ms
            out[i] = round_sample(level_);
        }
        read_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
        window_ns_ = 0;
        playing_ = false;
        frac_ = 0.0;
        smoothed_error_ = 0.0;
        ratio_ = 1.0;
        return;
    }
    uint64_t r = read_.load(std::memory_order_relaxed);
    const uint64_t w = write_.load(std::memory_order_acquire);
    // The depth steered is of the samples whose moments have come: a producer
    // that knows its sound ahead (a machine waiting for its next tick) may
    // push it early, and those samples are no delay, only a cushion.
    const double now_pos =
        static_cast<double>(static_cast<int64_t>(wall_ns) - origin_ns_.load(std::memory_order_relaxed)) * rate_hz_ /
        1e9;
    const double due = std::min(static_cast<double>(w), now_pos);
    const double depth = due - static_cast<double>(r) - frac_;
    callbacks_.fetch_add(1, std::memory_order_relaxed);
    const auto queued = static_cast<uint64_t>(std::max(depth, 0.0));
    depth_sum_.fetch_add(queued, std::memory_order_relaxed);
    if (queued > depth_max_.load(std::memory_order_relaxed)) depth_max_.store(queued, std::memory_order_relaxed);

    if (!playing_ && depth >= target_) {
        playing_ = true;
        smoothed_error_ = 0.0;
        if (!started_) {
            // What the machine made before the device first asked is not kept as delay.
            started_ = true;
            r += static_cast<uint64_t>(depth - target_);
        }
    }
    // The rates are measured over every pull from the first play on, dry or not: a
    // window begun again at each dry spell would keep a wrong first estimate (a
    // device that hiccupped while it was measured) for as long as it keeps
    // running the queue dry.
    if (started_) measure_rates(w, n, wall_ns);
    uint32_t i = 0;
    if (playing_) {
        if (depth > target_ + kCutBackS * rate_hz_) {
            const uint64_t cut = static_cast<uint64_t>(depth - target_);
            r += cut;
            dropped_.fetch_add(cut, std::memory_order_relaxed);
            smoothed_error_ = 0.0;
        } else {
            // The ratio has two parts: the drift the two sides' rates show (so
            // that a steady drift leaves no standing error of depth) and a
            // share of the smoothed error of depth.
            const double dt_s = static_cast<double>(n) / rate_hz_;
            smoothed_error_ += std::min(dt_s / kSmoothingS, 1.0) * ((depth - target_) - smoothed_error_);
            const double error_s = smoothed_error_ / rate_hz_;
            ratio_ = 1.0 + std::clamp(rates_ + error_s / kSettleS, -kAudioRingMaxSkew, kAudioRingMaxSkew);
            // Never faster than the machine while the queue is half gone: a rate
            // measured wrong must not read it dry.
            if (depth < target_ / 2.0) ratio_ = std::min(ratio_, 1.0);
        }
        const int64_t ppm = std::lround((ratio_ - 1.0) * 1e6);
        if (ppm < skew_min_ppm_.load(std::memory_order_relaxed)) skew_min_ppm_.store(ppm, std::memory_order_relaxed);
        if (ppm > skew_max_ppm_.load(std::memory_order_relaxed)) skew_max_ppm_.store(ppm, std::memory_order_relaxed);

        // The sample leaving now was made at origin + r / rate; its event delay_samples before.
        const int64_t made_ns = origin_ns_.load(std::memory_order_relaxed) +
                                static_cast<int64_t>((static_cast<double>(r) + frac_ - delay_samples_) * 1e9 / rate_hz_);
        const uint64_t latency_ns = static_cast<int64_t>(wall_ns) > made_ns ? wall_ns - made_ns : 0;
        latency_[std::min<uint64_t>(latency_ns / 100'000, kLatencyBins - 1)].fetch_add(1, std::memory_order_relaxed);
        if (latency_ns > latency_max_ns_.load(std::memory_order_relaxed))
            latency_max_ns_.store(latency_ns, std::memory_order_relaxed);

        // Linear interpolation between neighbours: at a ratio this close to 1
        // it changes the sound less than the speaker's own filter does.
        for (; i < n; ++i) {
            if (r + 1 >= w) break;
            const double s0 = ring_[r % kSamples], s1 = ring_[(r + 1) % kSamples];
            level_ = s0 + frac_ * (s1 - s0);
            out[i] = round_sample(level_);
            frac_ += ratio_;
            const auto whole = static_cast<uint64_t>(frac_);   // frac_ >= 0: the floor
            r += whole;
            frac_ -= static_cast<double>(whole);
        }
        if (i < n) {
            underruns_.fetch_add(1, std::memory_order_relaxed);
            playing_ = false;
        }
    }
    // Holding the last level (not jumping to zero) keeps a dry spell from clicking.
    const int16_t held = round_sample(level_);
    for (; i < n; ++i) out[i] = held;
    read_.store(r, std::memory_order_release);
}

// The two clocks' drift straight from their rates (samples a second of the
// wall clock, each side over the same second), so that a large drift is
// matched within a second or two instead of building up a deep queue first.
void AudioRing::measure_rates(uint64_t w, uint32_t n, uint64_t wall_ns) {
    const double made_ns = static_cast<double>(origin_ns_.load(std::memory_order_relaxed)) +
                           static_cast<double>(w) * 1e9 / rate_hz_;   // when sample w was made
    if (!window_ns_) {
        window_ns_ = wall_ns;
        window_pulled_ = 0;
        window_w_ = w;
        window_made_ns_ = made_ns;
        return;
    }
    window_pulled_ += n;   // the device's clock: what it took since the window opened
    // A first, rougher look soon after the start, which the first whole window
    // replaces (one late callback moves a quarter second's figure by percents);
    // then whole windows, averaged.
    const uint64_t window = rate_windows_ ? kRateWindowNs : kRateWindowNs / 4;
    if (wall_ns - window_ns_ < window || made_ns <= window_made_ns_) return;
    const double device_hz = static_cast<double>(window_pulled_) * 1e9 / static_cast<double>(wall_ns - window_ns_);
    const double machine_hz = static_cast<double>(w - window_w_) * 1e9 / (made_ns - window_made_ns_);
    const double measured = std::clamp(machine_hz / device_hz - 1.0, -kAudioRingMaxSkew, kAudioRingMaxSkew);
    rates_ = rate_windows_ >= 2 ? rates_ + 0.25 * (measured - rates_) : measured;
    if (rate_windows_ < 2) ++rate_windows_;
    window_ns_ = 0;
}

AudioRingStats AudioRing::stats() const {
    AudioRingStats s;
    s.callbacks = callbacks_.load();
    s.underruns = underruns_.load();
    s.dropped_samples = dropped_.load();
    if (s.callbacks) s.mean_depth_ms = 1000.0 * static_cast<double>(depth_sum_.load()) / s.callbacks / rate_hz_;
    s.max_depth_ms = 1000.0 * static_cast<double>(depth_max_.load()) / rate_hz_;
    uint64_t total = 0;
    for (const auto& b : latency_) total += b.load();
    uint64_t seen = 0;
    for (int b = 0; b < kLatencyBins && total; ++b) {
        seen += latency_[b].load();
        if (seen * 2 >= total) {
            s.latency_median_ms = (b + 0.5) / 10.0;
            break;
        }
    }
    s.latency_max_ms = static_cast<double>(latency_max_ns_.load()) / 1e6;
    s.ratio_min = 1.0 + static_cast<double>(skew_min_ppm_.load()) / 1e6;
    s.ratio_max = 1.0 + static_cast<double>(skew_max_ppm_.load()) / 1e6;
    return s;
}
