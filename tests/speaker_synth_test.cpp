/*
 * Checks a software PC speaker by rendering timed port and divisor changes to 16-bit samples and
 * measuring the result. Each call of render builds a fresh synth and feeds it the event list in
 * pieces, so the tests share no state. They judge the samples by spectrum, by swings through zero,
 * by peak level, or by exact comparison between piece lengths. Sample positions follow from event
 * times at 48 samples a millisecond, so a change at 0.1 s is looked for at sample 4800.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "frontend/shared/speaker_synth.h"

namespace {

constexpr uint64_t kSecondNs = 1000000000;
constexpr uint8_t kGate = 1, kData = 2;
constexpr double kRate = 48000.0;

// Renders [0, end_ns) in uneven pieces, as a front end serviced at odd times would.
std::vector<int16_t> render(SpeakerEvent start, const std::vector<SpeakerEvent>& events, uint64_t end_ns,
                            uint64_t piece_ns) {
    SpeakerSynth s;
    speaker_synth_init(s, 48000, 0, start);
    std::vector<int16_t> out;
    size_t next = 0;
    for (uint64_t t = 0; t < end_ns;) {
        // With piece_ns at 1000000 the first three pieces end at 1000000, 2001731 and 3005193 ns;
        // the min ends the last one exactly at end_ns.
        t = std::min(end_ns, t + piece_ns + (t / piece_ns) % 7 * 1731);
        // Events must be sorted by time, since the loop stops at the first one not yet due. One
        // stamped exactly t waits for the next piece, and one at or after end_ns is never
        // delivered.
        std::vector<SpeakerEvent> piece;
        while (next < events.size() && events[next].t_ns < t) piece.push_back(events[next++]);
        speaker_synth_render(s, piece, t, out);
    }
    return out;
}

// Swings between well above and well below zero.
int sign_changes(const std::vector<int16_t>& v, size_t from, size_t to) {
    int n = 0, side = 0;
    for (size_t i = from; i < to; ++i) {
        // Samples within 2000 of zero keep the previous side, so ripple adds nothing and silence
        // gives 0. The first swing only sets the side; after that a tone counts two changes a
        // cycle.
        const int now = v[i] > 2000 ? 1 : v[i] < -2000 ? -1 : side;
        if (side != 0 && now != side) ++n;
        side = now;
    }
    return n;
}

// Magnitude spectrum in dB of 32768 samples from `from`, Hann-windowed.
std::vector<double> spectrum_db(const std::vector<int16_t>& v, size_t from) {
    // The caller must leave 32768 samples after from: 4800 + 32768 = 37568 fits in a one-second
    // render.
    constexpr size_t n = 32768;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
        a[i] = v[from + i] * w;
    }
    for (size_t i = 1, j = 0; i < n; ++i) {  // bit reversal
        // Adds one to j from the top bit down, so j stays the bit reversal of i. Swapping only
        // when i < j exchanges each pair once; a second swap would undo the first.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> wl = std::polar(1.0, -2.0 * std::numbers::pi / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k, w *= wl) {
                const std::complex<double> x = a[i + k], y = a[i + k + len / 2] * w;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
            }
        }
    }
    // The spectrum of real input is mirrored, so the lower half is enough. The 1e-9 keeps log10
    // away from zero and puts an empty bin at -180 dB.
    std::vector<double> db(n / 2);
    for (size_t i = 0; i < n / 2; ++i) db[i] = 20.0 * std::log10(std::abs(a[i]) + 1e-9);
    return db;
}

double bin_hz(size_t bin) { return bin * kRate / 32768.0; }

TEST(SpeakerSynth, ToneSpectrumPeaksAtTheTimersFrequency) {
    // 1,193,182 / 1193 = 1000.15 Hz.
    const std::vector<int16_t> out = render({0, kGate | kData, 1193}, {}, kSecondNs, 1000000);
    ASSERT_EQ(out.size(), 48000u);
    const std::vector<double> db = spectrum_db(out, 4800);
    size_t peak = 1;
    for (size_t i = 1; i < db.size(); ++i)
        if (db[i] > db[peak]) peak = i;
    // Bins lie 48000 / 32768 = 1.46 Hz apart, so the tolerance is about one bin; the nearest, 683,
    // stands for 1000.49 Hz.
    EXPECT_NEAR(bin_hz(peak), 1000.15, 1.5);
    int loudest = 0;
    for (size_t i = 4800; i < out.size(); ++i) loudest = std::max(loudest, std::abs(static_cast<int>(out[i])));
    EXPECT_GT(loudest, 7000);
    EXPECT_LT(loudest, 14000);
}

TEST(SpeakerSynth, HighToneHasNoAliases) {
    // 1,193,182 / 199 = 5995.9 Hz: its 5th, 7th, 9th... harmonics lie above the
    // Nyquist frequency and would fold back into the audible band.
    const double f0 = kPitHz / 199.0;
    const std::vector<int16_t> out = render({0, kGate | kData, 199}, {}, kSecondNs, 700000);
    const std::vector<double> db = spectrum_db(out, 4800);
    size_t fundamental = static_cast<size_t>(std::lround(f0 * 32768.0 / kRate));
    for (size_t i = fundamental - 3; i <= fundamental + 3; ++i)
        if (db[i] > db[fundamental]) fundamental = i;
    const double ref = db[fundamental];
    double worst = -1000.0, worst_hz = 0.0;
    for (size_t i = 20; i < db.size(); ++i) {  // above the high-pass's corner
        const double hz = bin_hz(i);
        bool harmonic = false;
        // Only odd multiples below 24000 Hz count as genuine, here 5996 and 17988 Hz. The 5th, at
        // 29979 Hz, would fold to 48000 - 29979 = 18021 Hz, 33 Hz from the 3rd and so outside the
        // 12 Hz allowance.
        for (int h = 1; h * f0 < kRate / 2; h += 2) harmonic |= std::abs(hz - h * f0) < 12.0;
        if (!harmonic && db[i] - ref > worst) {
            worst = db[i] - ref;
            worst_hz = hz;
        }
    }
    EXPECT_LT(worst, -40.0) << "strongest alias at " << worst_hz << " Hz";
}

TEST(SpeakerSynth, ToneNeedsGateAndDataAndFollowsTheDivisor) {
    const std::vector<SpeakerEvent> events = {
        {kSecondNs / 4, kGate, 1193},              // gate without data: silent
        {kSecondNs / 2, kGate | kData, 1193},      // 1000 Hz
        {3 * kSecondNs / 4, kGate | kData, 2386},  // 500 Hz
    };
    const std::vector<int16_t> out = render({0, 0, 1193}, events, kSecondNs, 777777);
    ASSERT_EQ(out.size(), 48000u);
    EXPECT_EQ(sign_changes(out, 0, 24000), 0);
    // The first 480 samples, 10 ms, are left out while the tone settles. The other 11520 last 0.24
    // s, so 1000 Hz gives 240 cycles, or 480 sign changes.
    EXPECT_NEAR(sign_changes(out, 24000 + 480, 36000) / 2.0, 1000.0 * 0.24, 2.0);
    EXPECT_NEAR(sign_changes(out, 36000 + 480, 48000) / 2.0, 500.0 * 0.24, 2.0);
    // A tone far above hearing leaves the cone mid-way: no sound once it settles.
    const std::vector<int16_t> ultra = render({0, 0, 0}, {{kSecondNs / 10, kGate | kData, 2}}, kSecondNs / 5, 999999);
    for (size_t i = 4800 + 480; i < ultra.size(); ++i) ASSERT_LT(std::abs(static_cast<int>(ultra[i])), 300) << i;
}

TEST(SpeakerSynth, LoneDataBitFlipIsOneDecayingClick) {
    const std::vector<int16_t> out = render({0, 0, 0}, {{kSecondNs / 10, kData, 0}}, kSecondNs / 5, 1000000);
    ASSERT_EQ(out.size(), 9600u);
    for (size_t i = 0; i < 4800; ++i) ASSERT_EQ(out[i], 0) << "sample " << i;  // no click at start
    size_t peak = 4800;
    for (size_t i = 4800; i < out.size(); ++i)
        if (out[i] > out[peak]) peak = i;
    EXPECT_LT(peak, 4800u + 48u);   // within a millisecond of the flip
    EXPECT_GT(out[peak], 14000);    // the cone jumps out
    // One burst only: everything loud lies in the 3 ms after the flip, and it dies away.
    for (size_t i = 4800 + 144; i < out.size(); ++i)
        ASSERT_LT(std::abs(static_cast<int>(out[i])), out[peak] / 10) << "sample " << i;
    EXPECT_LT(std::abs(static_cast<int>(out[4800 + 480])), 100);
}

TEST(SpeakerSynth, PiecesRenderTheSameSamplesAsOneGo) {
    const std::vector<SpeakerEvent> events = {{1234567, kGate | kData, 300}, {45678901, kData, 300},
                                              {45700000, 0, 300}, {99999999, kGate | kData, 5000},
                                              {100000100, kGate | kData, 70}, {150000000, 0, 70}};
    const std::vector<int16_t> whole = render({0, 0, 0}, events, kSecondNs / 5, kSecondNs);
    const std::vector<int16_t> pieces = render({0, 0, 0}, events, kSecondNs / 5, 333333);
    // The first piece of 20001 ns ends before one sample period of 20833 ns has passed, so the
    // synth must carry its state between calls even within a sample. The events at 99999999 and
    // 100000100 ns also straddle the start of sample 4800.
    const std::vector<int16_t> fine = render({0, 0, 0}, events, kSecondNs / 5, 20001);
    EXPECT_EQ(whole.size(), 9600u);
    EXPECT_EQ(whole, pieces);
    EXPECT_EQ(whole, fine);
}

}  // namespace
