#include "frontend/sdl/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "frontend/shared/speaker_synth.h"

namespace {

constexpr uint32_t kRingSamples = 1 << 14;   // 341 ms, far more than is ever queued
constexpr int kWantSamples = 256;            // 5.3 ms a device callback
constexpr uint32_t kSlackSamples = kAudioRateHz * 3 / 1000;     // machine time runs in ~1-2 ms steps
constexpr uint32_t kExcessSamples = kAudioRateHz * 10 / 1000;   // beyond this the ring is cut back

struct Audio {
    SDL_AudioDeviceID device = 0;
    int device_samples = 0;
    uint32_t target = 0;           // ring depth to start from and cut back to
    int16_t ring[kRingSamples] = {};
    std::atomic<uint64_t> write{0}, read{0};
    // Audio thread only.
    bool playing = false;
    int16_t last = 0;
    // Statistics (audio thread writes, others read after close).
    std::atomic<uint64_t> callbacks{0}, underruns{0}, dropped{0}, depth_sum{0}, depth_max{0};
    // Machine thread only.
    SpeakerStream speaker;
    std::vector<int16_t> samples;
    bool begun = false;
};

Audio& audio() {
    static Audio* a = new Audio;  // the audio thread may outlive static destruction
    return *a;
}

void callback(void*, Uint8* stream, int len) {
    Audio& a = audio();
    auto* out = reinterpret_cast<int16_t*>(stream);
    const uint32_t n = static_cast<uint32_t>(len) / 2;
    uint64_t r = a.read.load(std::memory_order_relaxed);
    const uint64_t w = a.write.load(std::memory_order_acquire);
    uint64_t avail = w - r;
    a.callbacks.fetch_add(1, std::memory_order_relaxed);
    a.depth_sum.fetch_add(avail, std::memory_order_relaxed);
    if (avail > a.depth_max.load(std::memory_order_relaxed)) a.depth_max.store(avail, std::memory_order_relaxed);
    // After a start or a dry spell, wait until the ring holds its working depth again.
    if (!a.playing && avail >= a.target) a.playing = true;
    uint32_t taken = 0;
    if (a.playing) {
        taken = static_cast<uint32_t>(std::min<uint64_t>(n, avail));
        for (uint32_t i = 0; i < taken; ++i) out[i] = a.ring[(r + i) % kRingSamples];
        if (taken) a.last = out[taken - 1];
        r += taken;
        avail -= taken;
        if (taken < n) {
            a.playing = false;
            a.underruns.fetch_add(1, std::memory_order_relaxed);
        }
        // The device's clock and the machine's drift apart: keep the delay bounded.
        if (avail > a.target + kExcessSamples) {
            const uint64_t cut = avail - a.target;
            r += cut;
            a.dropped.fetch_add(cut, std::memory_order_relaxed);
        }
    }
    // Holding the last level (not jumping to zero) keeps a dry spell from clicking.
    for (uint32_t i = taken; i < n; ++i) out[i] = a.last;
    a.read.store(r, std::memory_order_release);
}

void push(Audio& a, const std::vector<int16_t>& s) {
    const uint64_t w = a.write.load(std::memory_order_relaxed);
    const uint64_t r = a.read.load(std::memory_order_acquire);
    const uint64_t room = kRingSamples - (w - r);
    const size_t n = std::min<uint64_t>(room, s.size());
    for (size_t i = 0; i < n; ++i) a.ring[(w + i) % kRingSamples] = s[i];
    a.write.store(w + n, std::memory_order_release);
}

}  // namespace

bool audio_open(std::string& why) {
    Audio& a = audio();
    // Sound libraries print their own complaints when no device exists; the
    // player gets one line from us instead.
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (ok) {
        SDL_AudioSpec want{}, have{};
        want.freq = static_cast<int>(kAudioRateHz);
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kWantSamples;
        want.callback = callback;
        a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        ok = a.device != 0;
        if (ok) a.device_samples = have.samples;
    }
    if (!ok) why = SDL_GetError();
    if (saved >= 0) {
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null >= 0) close(null);
    if (!ok) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    a.target = static_cast<uint32_t>(a.device_samples) + kSlackSamples;
    SDL_PauseAudioDevice(a.device, 0);
    return true;
}

void audio_close() {
    Audio& a = audio();
    if (!a.device) return;
    SDL_CloseAudioDevice(a.device);
    a.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void audio_begin(uint64_t machine_ns) {
    Audio& a = audio();
    speaker_stream_begin(a.speaker, kAudioRateHz, machine_ns);
    a.begun = true;
}

void audio_update(uint64_t machine_ns) {
    Audio& a = audio();
    if (!a.begun || !a.device) {  // silent: the events are dropped
        speaker_stream_drop(a.speaker);
        return;
    }
    a.samples.clear();
    speaker_stream_render(a.speaker, machine_ns, a.samples);
    push(a, a.samples);
}

AudioStats audio_stats() {
    Audio& a = audio();
    AudioStats s;
    s.open = a.device_samples != 0;
    s.device_samples = a.device_samples;
    s.callbacks = a.callbacks.load();
    s.underruns = a.underruns.load();
    s.dropped_samples = a.dropped.load();
    if (s.callbacks) s.mean_queue_ms = 1000.0 * static_cast<double>(a.depth_sum.load()) / s.callbacks / kAudioRateHz;
    s.max_queue_ms = 1000.0 * static_cast<double>(a.depth_max.load()) / kAudioRateHz;
    return s;
}
