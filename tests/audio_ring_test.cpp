// The sound queue against a simulated machine and device, each on its own
// drifting clock and serviced at uneven moments, for ten minutes of
// simulated time.
#include "frontend/shared/audio_ring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kTarget = kRate * 12 / 1000;   // the desktop's default 12 ms
constexpr uint32_t kDeviceSamples = 288;   // the desktop's 6 ms
constexpr uint32_t kSynthDelay = 16;
constexpr double kOverrunShare = 0.002;   // of a sleeping device's sleeps

struct SimRun {
    AudioRingStats stats;
    double worst_jump = 0.0;   // largest step between two output samples
};

// How the device times its callbacks.
enum class Device {
    Clocked,   // by its own clock: each callback late by up to the jitter, none later for it
    Sleeping,  // it sleeps a callback's time after each (SDL's file-writing drivers): now and
               // then (kOverrunShare) a sleep overruns by up to the jitter, and every later
               // callback keeps that delay
};

// The machine makes a 100 Hz tone, servicing the ring about every
// millisecond of its time, each service late by up to machine_jitter_ms; the
// device takes kDeviceSamples a callback at the pace its kind sets, with
// device_jitter_ms. Drifts are in parts per million of the wall clock. With
// ahead_s, the machine is a game waiting for its ticks: serviced once a tick,
// it makes the sound up to the next tick at once, before its time.
SimRun simulate(double seconds, double machine_ppm, double device_ppm, double machine_jitter_ms,
                double device_jitter_ms, Device device, uint32_t seed, double ahead_s = 0.0) {
    auto ring = std::make_unique<AudioRing>();
    ring->configure(kRate, kTarget, kSynthDelay);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double machine_rate = kRate * (1 + machine_ppm * 1e-6);
    const double device_period_s = kDeviceSamples / (kRate * (1 + device_ppm * 1e-6));
    uint64_t made = 0;                                  // samples the machine has made
    double next_service_s = 0.0, next_callback_s = 0.0005;
    double service_at_s = 0.0, callback_at_s = next_callback_s;
    std::vector<int16_t> chunk, out(kDeviceSamples);
    SimRun run;
    bool have_last = false;
    int16_t last = 0;
    while (callback_at_s < seconds) {
        if (service_at_s <= callback_at_s) {
            // Everything up to the machine's present (it made them on time; the
            // service only hands them over late).
            const double until_s = next_service_s + ahead_s;
            const auto upto = static_cast<uint64_t>(until_s * machine_rate);
            chunk.clear();
            for (; made < upto; ++made)
                chunk.push_back(static_cast<int16_t>(
                    std::lround(10000 * std::sin(2 * std::numbers::pi * 100.0 * made / kRate))));
            ring->push(chunk.data(), static_cast<uint32_t>(chunk.size()),
                       static_cast<uint64_t>(until_s * 1e9));
            next_service_s += ahead_s > 0 ? ahead_s : 0.001;
            service_at_s = next_service_s + unit(rng) * machine_jitter_ms / 1000;
        } else {
            ring->pull(out.data(), kDeviceSamples, static_cast<uint64_t>(callback_at_s * 1e9));
            for (int16_t s : out) {
                if (!have_last && s != 0) {   // from the first sound on (its start is a step from silence)
                    have_last = true;
                    last = s;
                }
                if (have_last) run.worst_jump = std::max(run.worst_jump, std::fabs(double(s) - last));
                last = s;
            }
            if (device == Device::Clocked) {
                next_callback_s += device_period_s;
                callback_at_s = next_callback_s + unit(rng) * device_jitter_ms / 1000;
            } else {
                const bool overrun = unit(rng) < kOverrunShare;
                callback_at_s += device_period_s + (overrun ? unit(rng) * device_jitter_ms / 1000 : 0.0);
            }
        }
    }
    run.stats = ring->stats();
    return run;
}

TEST(AudioRing, TenMinutesOfDriftAndJitterWithoutAGap) {
    struct Case {
        double machine_ppm, device_ppm, machine_jitter_ms, device_jitter_ms;
        Device device = Device::Clocked;
        double ahead_s = 0.0;
    };
    const Case cases[] = {
        {0, 0, 0.5, 0.5},
        {+300, -300, 2.0, 3.0},    // the machine fast, the device slow, both uneven
        {-300, +300, 2.0, 3.0},
        {+2000, 0, 1.0, 4.0},      // a sound card's clock far off
        {0, -30000, 2.0, 2.0},     // SDL's disk driver: it sleeps whole milliseconds and runs slow
        // The same driver as it paces itself: ~2 % slow from the time around its sleeps, and
        // a sleep in five hundred overrunning by up to 5 ms, never made up; such a hiccup while
        // the first rate is measured makes it percents too fast.
        {0, -22000, 2.0, 5.0, Device::Sleeping},
        // A game waiting for its ticks, its sound made a tick ahead: no more delay.
        {0, 0, 0.5, 0.5, Device::Clocked, 0.0549},
        {+300, -300, 2.0, 3.0, Device::Clocked, 0.0549},
        {0, -22000, 2.0, 5.0, Device::Sleeping, 0.0549},
    };
    // The steepest a 100 Hz tone of 10,000 moves between samples, read at the
    // fastest ratio, with room for rounding: a dropped or held stretch would
    // show as a larger jump.
    const double max_slope = 2 * std::numbers::pi * 100.0 * 10000 / kRate * (1 + kAudioRingMaxSkew) + 2;
    uint32_t seed = 1;
    for (const Case& c : cases) {
        const SimRun run = simulate(600.0, c.machine_ppm, c.device_ppm, c.machine_jitter_ms, c.device_jitter_ms,
                                    c.device, seed++, c.ahead_s);
        const AudioRingStats& s = run.stats;
        const char* pacing = c.ahead_s > 0   ? (c.device == Device::Sleeping ? ", a tick ahead, sleeping device"
                                                                             : ", a tick ahead")
                             : c.device == Device::Sleeping ? ", sleeping device"
                                                            : "";
        SCOPED_TRACE(testing::Message() << "machine " << c.machine_ppm << " ppm, device " << c.device_ppm
                                        << " ppm, jitter " << c.machine_jitter_ms << "/" << c.device_jitter_ms
                                        << " ms" << pacing);
        EXPECT_GT(s.callbacks, 0.95 * 600 * kRate / kDeviceSamples);
        EXPECT_EQ(s.underruns, 0u);
        EXPECT_EQ(s.dropped_samples, 0u);
        EXPECT_LE(s.latency_median_ms, 15.0);
        EXPECT_LE(s.latency_max_ms, 25.0);
        EXPECT_LE(run.worst_jump, max_slope);
        // The ratio stays small and follows the drift's sign.
        EXPECT_GE(s.ratio_min, 1 - kAudioRingMaxSkew);
        EXPECT_LE(s.ratio_max, 1 + kAudioRingMaxSkew);
        std::printf("audio ring: machine %+.0f ppm, device %+.0f ppm, jitter %.1f/%.1f ms%s: %llu callbacks, "
                    "%llu underruns, %llu dropped, latency median %.1f ms max %.1f ms, ratio %.5f..%.5f\n",
                    c.machine_ppm, c.device_ppm, c.machine_jitter_ms, c.device_jitter_ms, pacing,
                    static_cast<unsigned long long>(s.callbacks), static_cast<unsigned long long>(s.underruns),
                    static_cast<unsigned long long>(s.dropped_samples), s.latency_median_ms, s.latency_max_ms,
                    s.ratio_min, s.ratio_max);
    }
}

TEST(AudioRing, EmptyHoldsTheLevelAndAStallIsCutBack) {
    auto ring = std::make_unique<AudioRing>();
    ring->configure(kRate, kTarget, 0);
    std::vector<int16_t> out(kDeviceSamples), in(kRate / 5, 1234);   // 200 ms
    // Nothing queued yet: silence, and not an underrun (it never played).
    ring->pull(out.data(), kDeviceSamples, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(ring->stats().underruns, 0u);
    // Playing at its depth, then 200 ms arrive at once (the device had stalled): cut back to the target.
    ring->push(in.data(), kTarget, 0);
    ring->pull(out.data(), kDeviceSamples, 0);
    EXPECT_EQ(out[0], 1234);
    ring->push(in.data(), static_cast<uint32_t>(in.size()), 200'000'000);
    ring->pull(out.data(), kDeviceSamples, 200'000'000);
    EXPECT_EQ(ring->stats().dropped_samples, kTarget - kDeviceSamples + in.size() - kTarget);
    EXPECT_EQ(out[kDeviceSamples - 1], 1234);
    // Run dry: one underrun, the last level held.
    for (int i = 0; i < 3; ++i) ring->pull(out.data(), kDeviceSamples, 210'000'000);
    EXPECT_EQ(ring->stats().underruns, 1u);
    EXPECT_EQ(out[kDeviceSamples - 1], 1234);
}

TEST(AudioRing, PausedItFadesOutAndRefillsBeforePlaying) {
    auto ring = std::make_unique<AudioRing>();
    ring->configure(kRate, kTarget, 0);
    std::vector<int16_t> out(kDeviceSamples), in(kTarget * 2, 5000);
    ring->push(in.data(), static_cast<uint32_t>(in.size()), 0);
    ring->pull(out.data(), kDeviceSamples, 0);
    EXPECT_EQ(out[0], 5000);
    ring->pause();
    for (int i = 0; i < 4; ++i) ring->pull(out.data(), kDeviceSamples, 0);
    EXPECT_EQ(out[kDeviceSamples - 1], 0);
    ring->resume();
    ring->push(in.data(), kTarget / 2, 0);   // not yet the working depth: still silent
    ring->pull(out.data(), kDeviceSamples, 0);
    EXPECT_EQ(out[0], 0);
    ring->push(in.data(), kTarget, 0);
    ring->pull(out.data(), kDeviceSamples, 0);
    EXPECT_EQ(out[0], 5000);
    EXPECT_EQ(ring->stats().underruns, 0u);
    EXPECT_EQ(ring->stats().dropped_samples, 0u);
}

// The volume scales what leaves for the device, and only that: the queue's
// depth and timing go on as at full level.
TEST(AudioRing, TheVolumeScalesTheDeviceSamples) {
    const struct {
        int set, kept;
        int16_t in, out;
    } cases[] = {
        {100, 100, 5000, 5000}, {50, 50, 5000, 2500}, {50, 50, -1235, -618},   // half, rounded away from 0
        {60, 60, 32767, 19660}, {0, 0, 5000, 0},      {150, 100, 5000, 5000},  // out of range: clamped
        {-5, 0, 5000, 0},
    };
    for (const auto& c : cases) {
        auto ring = std::make_unique<AudioRing>();
        ring->configure(kRate, kTarget, 0);
        ring->set_volume(c.set);
        EXPECT_EQ(ring->volume(), c.kept);
        std::vector<int16_t> out(kDeviceSamples), in(kTarget * 2, c.in);
        ring->push(in.data(), static_cast<uint32_t>(in.size()), 0);
        ring->pull(out.data(), kDeviceSamples, 0);
        for (int16_t s : out) ASSERT_EQ(s, c.out) << "volume " << c.set << ", sample " << c.in;
        EXPECT_NEAR(ring->stats().mean_depth_ms, 1000.0 * in.size() / kRate, 1e-9);
    }
    // Changed while it plays: the next pull is at the new level.
    auto ring = std::make_unique<AudioRing>();
    ring->configure(kRate, kTarget, 0);
    std::vector<int16_t> out(kDeviceSamples), in(kTarget * 4, 8000);
    ring->push(in.data(), static_cast<uint32_t>(in.size()), 0);
    ring->pull(out.data(), kDeviceSamples, 0);
    EXPECT_EQ(out[0], 8000);
    ring->set_volume(50);
    ring->pull(out.data(), kDeviceSamples, 0);
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(out[kDeviceSamples - 1], 4000);
}

}  // namespace
