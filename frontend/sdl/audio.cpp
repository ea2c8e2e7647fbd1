#include "frontend/sdl/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "frontend/shared/audio_ring.h"
#include "frontend/shared/speaker_synth.h"
#include "frontend/sdl/link.h"

namespace {

// 6 ms a device callback: a whole number of milliseconds, which is what
// SDL's file-writing drivers pace themselves by, and the longest that keeps
// the queue's 12 ms without running dry (audio_ring_test: 8 ms does not).
constexpr int kWantSamples = 288;
constexpr uint32_t kSlackSamples = kAudioRateHz * 2 / 1000;   // machine time runs in ~1-2 ms steps

struct Audio {
    SDL_AudioDeviceID device = 0;
    int device_samples = 0;
    AudioRing ring;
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
    audio().ring.pull(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 2, wall_ns());
}

}  // namespace

bool audio_open(int latency_ms, std::string& why) {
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
        // The callback keeps the size asked for: SDL 2.26's dummy driver corrupts
        // its buffers when it may change a size that is not a power of two.
        a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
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
    // The queue must cover a whole callback and the machine's steps.
    const uint32_t asked = kAudioRateHz * static_cast<uint32_t>(latency_ms) / 1000;
    a.ring.configure(kAudioRateHz, std::max(asked, static_cast<uint32_t>(a.device_samples) + kSlackSamples),
                     kSpeakerSynthDelaySamples);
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

void audio_update(uint64_t machine_ns, uint64_t host_ns) {
    Audio& a = audio();
    if (!a.begun || !a.device) {  // silent: the events are dropped
        speaker_stream_drop(a.speaker);
        return;
    }
    a.samples.clear();
    speaker_stream_render(a.speaker, machine_ns, a.samples);
    a.ring.push(a.samples.data(), static_cast<uint32_t>(a.samples.size()), host_ns);
}

void audio_pause() { audio().ring.pause(); }
void audio_resume() { audio().ring.resume(); }
void audio_set_volume(int percent) { audio().ring.set_volume(percent); }
int audio_volume() { return audio().ring.volume(); }

AudioStats audio_stats() {
    Audio& a = audio();
    AudioStats s;
    s.open = a.device_samples != 0;
    s.device_samples = a.device_samples;
    s.ring = a.ring.stats();
    return s;
}
