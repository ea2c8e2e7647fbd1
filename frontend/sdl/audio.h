// The speaker on the host's sound device.
//
//   machine thread: speaker_drain ──> speaker_synth ──> ring (lock-free)
//   SDL audio thread: ring ──> device, holding the last level when the ring runs dry
//
// The ring is kept short (a device buffer and a little over), so sound leaves
// the speaker some 10 ms after the machine made it.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t kAudioRateHz = 48000;

// On the SDL thread, SDL's audio subsystem started. False (why set) when there
// is no device; the game then runs silent.
bool audio_open(std::string& why);
void audio_close();

// Machine thread: start rendering at the machine's present time, then render
// and queue everything up to now at each service.
void audio_begin(uint64_t machine_ns);
void audio_update(uint64_t machine_ns);

struct AudioStats {
    bool open = false;
    int device_samples = 0;        // samples a device callback takes
    double mean_queue_ms = 0.0, max_queue_ms = 0.0;   // ring depth when the device asks
    uint64_t callbacks = 0, underruns = 0, dropped_samples = 0;
};
AudioStats audio_stats();
