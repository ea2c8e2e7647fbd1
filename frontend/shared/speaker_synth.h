// Renders the speaker from its timestamped events to 16-bit mono samples.
// The speaker cone follows a square wave at kPitHz / divisor while gate and data
// are both set, and the data bit's level otherwise. Every level change is a
// band-limited step, so high tones do not alias; a high-pass then shapes it
// like the small speaker. The output runs kSpeakerSynthDelaySamples behind
// the events, the room the steps need to ramp in.
#pragma once
#include <cstdint>
#include <vector>
#include "platform/timer.h"

constexpr int kSpeakerSynthDelaySamples = 16;

struct SpeakerSynth {
    uint32_t sample_rate_hz = 48000;
    SpeakerEvent state{};          // state in force at the render position
    uint64_t pos_ns = 0;           // time of the next sample
    // Private to the renderer.
    uint64_t next_k = 0;           // index of the next sample on the grid
    double cone = 0.0;             // ideal (unfiltered) cone level now
    bool toggling = false;         // an audible square wave is running
    double next_toggle = 0.0;      // its next edge, in samples
    double half_period = 0.0;      // in samples
    double settled = 0.0;          // level reached by every step already past
    double ring[64] = {};          // pending step ramps by sample index
    double ring_level[64] = {};    // step heights that settle at that index
    std::vector<SpeakerEvent> waiting;  // events whose time comes after the last sample
    double hp_prev_in = 0.0, hp_prev_out = 0.0;
};

void speaker_synth_init(SpeakerSynth& s, uint32_t sample_rate_hz, uint64_t start_ns, SpeakerEvent state);
// Appends the samples from s.pos_ns up to end_ns, applying the events (sorted, all < end_ns).
void speaker_synth_render(SpeakerSynth& s, const std::vector<SpeakerEvent>& events, uint64_t end_ns,
                          std::vector<int16_t>& out);

// The machine's speaker as a stream of samples: its events taken from the
// machine's log (speaker_drain) and rendered piece by piece. Every front end
// that plays or records the sound feeds its synthesiser through one of these.
struct SpeakerStream {
    SpeakerSynth synth;
    std::vector<SpeakerEvent> fresh, pending, batch;
};

// Starts at machine time start_ns from the speaker's present state; the
// events logged before are already folded into that state and dropped.
void speaker_stream_begin(SpeakerStream& s, uint32_t sample_rate_hz, uint64_t start_ns);
// Takes the events logged since the last call and appends the samples up to
// end_ns; an event at end_ns or later waits for the next piece.
void speaker_stream_render(SpeakerStream& s, uint64_t end_ns, std::vector<int16_t>& out);
// Takes the events logged since the last call and drops them (while silent,
// so that the log stays short).
void speaker_stream_drop(SpeakerStream& s);
