#include "frontend/web/web_audio.h"

#include <vector>

#include "frontend/shared/speaker_synth.h"
#include "frontend/web/web_bridge.h"
#include "platform/timer.h"

namespace {

constexpr int kBlockMs = 3;  // samples go to the worklet in blocks of this length

struct WebAudio {
    bool on = false;
    SpeakerSynth synth;
    std::vector<SpeakerEvent> events;   // drained, not yet rendered
    std::vector<SpeakerEvent> fresh, batch;
    std::vector<int16_t> samples;
    std::vector<float> block;
    size_t block_samples = 192;
};

WebAudio& audio() {
    static WebAudio* a = new WebAudio;  // outlives every exit function
    return *a;
}

}  // namespace

void web_audio_begin(uint32_t sample_rate_hz, uint64_t machine_ns) {
    WebAudio& a = audio();
    a.events.clear();
    speaker_drain(a.events);  // folded into the present state
    a.events.clear();
    a.samples.clear();
    speaker_synth_init(a.synth, sample_rate_hz, machine_ns, speaker_state());
    a.block_samples = sample_rate_hz * kBlockMs / 1000;
    a.on = true;
}

void web_audio_update(uint64_t machine_ns) {
    WebAudio& a = audio();
    a.fresh.clear();
    speaker_drain(a.fresh);  // drained even while silent, so the log stays short
    if (!a.on) return;
    a.events.insert(a.events.end(), a.fresh.begin(), a.fresh.end());
    // The renderer takes the events before machine_ns; later ones wait for the next block.
    size_t n = 0;
    while (n < a.events.size() && a.events[n].t_ns < machine_ns) ++n;
    a.batch.assign(a.events.begin(), a.events.begin() + static_cast<long>(n));
    a.events.erase(a.events.begin(), a.events.begin() + static_cast<long>(n));
    speaker_synth_render(a.synth, a.batch, machine_ns, a.samples);
    if (a.samples.size() < a.block_samples) return;
    a.block.resize(a.samples.size());
    for (size_t i = 0; i < a.samples.size(); ++i) a.block[i] = a.samples[i] / 32768.0f;
    page_audio(a.block.data(), static_cast<int>(a.block.size()));
    a.samples.clear();
}
