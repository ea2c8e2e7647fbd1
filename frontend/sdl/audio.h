// The speaker on the host's sound device.
//
//   machine thread: speaker_drain ──> speaker_synth ──> AudioRing (lock-free);
//                   while the game waits for a tick, up to that tick at once
//   SDL audio thread: AudioRing, read at a ratio that absorbs the clocks' drift ──> device
//
// The ring is kept short (the latency setting, at least a device buffer and a
// little over), so sound leaves the ring some 10 ms after the machine made it.
#pragma once
#include <cstdint>
#include <string>

#include "frontend/shared/audio_ring.h"

constexpr uint32_t kAudioRateHz = 48000;

// On the SDL thread, SDL's audio subsystem started. False (why set) when there
// is no device; the game then runs silent.
bool audio_open(int latency_ms, std::string& why);
void audio_close();

// Machine thread: start rendering at the machine's present time, then render
// and queue everything up to machine_ns at each service, which is the moment
// host_ns of the host's clock (ahead of now for sound known in advance).
void audio_begin(uint64_t machine_ns);
void audio_update(uint64_t machine_ns, uint64_t host_ns);
// Machine thread: the machine stops (silence, nothing queued) and goes on.
void audio_pause();
void audio_resume();
// Any thread, before or after the device opens: the level the device plays
// at, 0 to 100 percent (clamped). A --wav and the ring's figures keep the full level.
void audio_set_volume(int percent);
int audio_volume();

struct AudioStats {
    bool open = false;
    int device_samples = 0;        // samples a device callback takes
    AudioRingStats ring;
};
AudioStats audio_stats();
