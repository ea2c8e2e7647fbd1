// The speaker renderer.
//
//   events ──> cone level (square wave edges, data-bit flips), each change a
//   band-limited step (a windowed-sinc integral, tabled by sub-sample phase)
//   ──> a ring of pending ramps, delayed by half the step's width
//   ──> one-pole high-pass (the speaker passes no DC) ──> 16-bit samples
//
// A change at sample position p ramps over the 2 W samples after p, so nothing
// already written is touched, and a run renders the same samples however it is
// cut into pieces.
#include "frontend/shared/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "frontend/shared/sample_round.h"

namespace {

constexpr double kAmplitude = 8000.0;
constexpr double kHighPassHz = 150.0;     // a small cone in a PC case gives little below this
constexpr double kCutoff = 20000.0 / 48000.0;  // of the sample rate
constexpr int kHalfWidth = kSpeakerSynthDelaySamples;   // W
constexpr int kTaps = 2 * kHalfWidth;
constexpr int kPhases = 64;
constexpr int kRing = 64;                 // > 2 W + 1, a power of two
constexpr double kMinHalfPeriod = 1.25;   // faster tones (above 19.2 kHz) the cone cannot follow
constexpr uint64_t kNsPerS = 1000000000;

static_assert(kRing > kTaps + 1 && (kRing & (kRing - 1)) == 0);

// steps[f][j]: how far a unit step at fraction f / kPhases before sample k0
// has risen at sample k0 + j.
using StepTable = std::array<std::array<double, kTaps>, kPhases + 1>;

StepTable make_steps() {
    // Integrate the windowed sinc on a fine grid, then read it off at the taps.
    constexpr int kFine = kPhases * 16;  // grid points per sample
    constexpr int kPoints = kTaps * kFine;
    std::vector<double> integral(kPoints + 1, 0.0);
    auto impulse = [](double x) {
        const double sinc = x == 0.0 ? 1.0 : std::sin(2.0 * std::numbers::pi * kCutoff * x) /
                                                 (2.0 * std::numbers::pi * kCutoff * x);
        const double a = std::numbers::pi * (x / kHalfWidth + 1.0);  // Blackman over [-W, W]
        const double window = 0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2.0 * a);
        return sinc * window;
    };
    const double dx = 1.0 / kFine;
    for (int i = 0; i < kPoints; ++i) {
        const double x0 = -kHalfWidth + i * dx;
        integral[i + 1] = integral[i] + dx / 6.0 * (impulse(x0) + 4.0 * impulse(x0 + dx / 2) + impulse(x0 + dx));
    }
    const double total = integral[kPoints];
    StepTable t{};
    for (int f = 0; f <= kPhases; ++f)
        for (int j = 0; j < kTaps; ++j) {
            // x = j - W + f / kPhases, as a grid index from -W.
            const int idx = j * kFine + f * (kFine / kPhases);
            t[f][j] = integral[std::min(idx, kPoints)] / total;
        }
    return t;
}

const StepTable& steps() {
    static const StepTable table = make_steps();
    return table;
}

bool tone_on(const SpeakerEvent& e) { return (e.port61 & 3) == 3; }

double half_period_samples(const SpeakerEvent& e, uint32_t rate) {
    return (e.divisor ? e.divisor : 65536) * 0.5 * rate / kPitHz;
}

// Samples lie on a grid counted from machine time 0: sample k sits at ceil(k * 1e9 / rate).
uint64_t grid_time(uint64_t k, uint32_t rate) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(k) * kNsPerS + rate - 1) / rate);
}
uint64_t grid_index_at_or_after(uint64_t t_ns, uint32_t rate) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(t_ns) * rate + kNsPerS - 1) / kNsPerS);
}

// A machine time as a (fractional) sample position.
double sample_position(uint64_t t_ns, uint32_t rate) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(t_ns) * rate;
    return static_cast<double>(static_cast<uint64_t>(scaled / kNsPerS)) +
           static_cast<double>(static_cast<uint64_t>(scaled % kNsPerS)) / kNsPerS;
}

// The cone's level with no tone: low without data, high with data and the
// gate closed (the timer's output rests high).
double resting_level(const SpeakerEvent& e) { return (e.port61 & 2) ? kAmplitude : -kAmplitude; }

// Moves the cone to level at sample position p (p > s.next_k - 1).
void step_to(SpeakerSynth& s, double level, double p) {
    const double delta = level - s.cone;
    s.cone = level;
    if (delta == 0.0) return;
    const double fl = std::floor(p);
    uint64_t k0 = static_cast<uint64_t>(fl) + 1;
    double frac = static_cast<double>(k0) - p;  // in (0, 1]
    if (k0 < s.next_k) {  // a stale time: ramp from the next sample on
        k0 = s.next_k;
        frac = 1.0;
    }
    const double phase = frac * kPhases;
    const int f = std::min(static_cast<int>(phase), kPhases - 1);
    const double w = phase - f;
    const auto& lo = steps()[f];
    const auto& hi = steps()[f + 1];
    for (int j = 0; j < kTaps; ++j) s.ring[(k0 + j) & (kRing - 1)] += delta * (lo[j] + w * (hi[j] - lo[j]));
    s.ring_level[(k0 + kTaps) & (kRing - 1)] += delta;
}

void apply(SpeakerSynth& s, const SpeakerEvent& e, double p) {
    const bool was_on = tone_on(s.state);
    s.state = e;
    if (!tone_on(e)) {
        s.toggling = false;
        step_to(s, resting_level(e), p);
        return;
    }
    s.half_period = half_period_samples(e, s.sample_rate_hz);
    if (s.half_period < kMinHalfPeriod) {
        s.toggling = false;
        step_to(s, 0.0, p);
        return;
    }
    // The counter restarts when the gate opens or a control word precedes the
    // new count: the wave starts high. A bare new divisor takes over at the next edge.
    if (!was_on || !s.toggling || e.restart) {
        s.toggling = true;
        step_to(s, kAmplitude, p);
        s.next_toggle = p + s.half_period;
    }
}

}  // namespace

void speaker_synth_init(SpeakerSynth& s, uint32_t sample_rate_hz, uint64_t start_ns, SpeakerEvent state) {
    s = SpeakerSynth{};
    s.sample_rate_hz = sample_rate_hz;
    s.next_k = grid_index_at_or_after(start_ns, sample_rate_hz);
    s.pos_ns = grid_time(s.next_k, sample_rate_hz);
    s.state = state;
    if (tone_on(state) && half_period_samples(state, sample_rate_hz) >= kMinHalfPeriod) {
        s.toggling = true;
        s.half_period = half_period_samples(state, sample_rate_hz);
        s.cone = kAmplitude;
        s.next_toggle = static_cast<double>(s.next_k) + s.half_period;
    } else {
        s.cone = tone_on(state) ? 0.0 : resting_level(state);  // a tone too fast to follow sits mid-way
    }
    s.settled = s.cone;
    // Settled on the starting level, so the first sample is silence, not a click.
    s.hp_prev_in = s.cone;
    s.hp_prev_out = 0.0;
}

void speaker_synth_render(SpeakerSynth& s, const std::vector<SpeakerEvent>& events, uint64_t end_ns,
                          std::vector<int16_t>& out) {
    const uint32_t rate = s.sample_rate_hz;
    const double r = std::exp(-2.0 * std::numbers::pi * kHighPassHz / rate);
    s.waiting.insert(s.waiting.end(), events.begin(), events.end());
    size_t next = 0;
    // Sample k is due while its time, ceil(k * 1e9 / rate), is before end_ns:
    // while k * 1e9 <= (end_ns - 1) * rate.
    const uint64_t k_end =
        end_ns ? static_cast<uint64_t>(static_cast<unsigned __int128>(end_ns - 1) * rate / kNsPerS) + 1 : 0;
    // A speaker at rest (no tone, no event, no step still ramping) whose
    // filter has reached its fixed point gives the same sample until end_ns.
    if (!s.toggling && s.waiting.empty() && s.next_k < k_end && s.hp_prev_in == s.settled &&
        std::all_of(std::begin(s.ring), std::end(s.ring), [](double v) { return v == 0.0; }) &&
        std::all_of(std::begin(s.ring_level), std::end(s.ring_level), [](double v) { return v == 0.0; })) {
        const double x = s.settled + 0.0;
        const double y = r * (s.hp_prev_out + x - s.hp_prev_in);
        if (y == s.hp_prev_out) {
            s.hp_prev_in = x;
            s.hp_prev_out = y;
            out.insert(out.end(), k_end - s.next_k, round_sample(y));
            s.next_k = k_end;
            s.pos_ns = grid_time(s.next_k, rate);
            return;
        }
    }
    while (s.next_k < k_end) {
        const double k = static_cast<double>(s.next_k);
        // Every change up to this sample's position, events and edges in time order.
        for (;;) {
            const double pe = next < s.waiting.size() ? sample_position(s.waiting[next].t_ns, rate) : INFINITY;
            const double pt = s.toggling ? s.next_toggle : INFINITY;
            if (pe <= pt && pe <= k) {
                apply(s, s.waiting[next++], pe);
            } else if (pt < pe && pt <= k) {
                step_to(s, -s.cone, pt);
                s.next_toggle += s.half_period;
            } else {
                break;
            }
        }
        const size_t slot = s.next_k & (kRing - 1);
        s.settled += s.ring_level[slot];
        const double x = s.settled + s.ring[slot];
        s.ring_level[slot] = 0.0;
        s.ring[slot] = 0.0;
        const double y = r * (s.hp_prev_out + x - s.hp_prev_in);
        s.hp_prev_in = x;
        s.hp_prev_out = y;
        out.push_back(round_sample(y));
        ++s.next_k;
        if (s.next_k == k_end) s.pos_ns = grid_time(s.next_k, rate);
    }
    s.waiting.erase(s.waiting.begin(), s.waiting.begin() + static_cast<long>(next));
}

void speaker_stream_begin(SpeakerStream& s, uint32_t sample_rate_hz, uint64_t start_ns) {
    s.pending.clear();
    speaker_stream_drop(s);
    speaker_synth_init(s.synth, sample_rate_hz, start_ns, speaker_state());
}

void speaker_stream_render(SpeakerStream& s, uint64_t end_ns, std::vector<int16_t>& out) {
    s.fresh.clear();
    speaker_drain(s.fresh);
    s.pending.insert(s.pending.end(), s.fresh.begin(), s.fresh.end());
    size_t n = 0;
    while (n < s.pending.size() && s.pending[n].t_ns < end_ns) ++n;
    s.batch.assign(s.pending.begin(), s.pending.begin() + static_cast<long>(n));
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<long>(n));
    speaker_synth_render(s.synth, s.batch, end_ns, out);
}

void speaker_stream_drop(SpeakerStream& s) {
    s.fresh.clear();
    speaker_drain(s.fresh);
}
