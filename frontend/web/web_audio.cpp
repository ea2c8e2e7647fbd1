#include "frontend/web/web_audio.h"

#include <vector>

#include "frontend/shared/speaker_synth.h"
#include "frontend/web/web_bridge.h"

namespace {

constexpr int kBlockMs = 3;  // samples go to the worklet in blocks of this length

struct WebAudio {
    bool on = false;
    SpeakerStream speaker;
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
    a.samples.clear();
    speaker_stream_begin(a.speaker, sample_rate_hz, machine_ns);
    a.block_samples = sample_rate_hz * kBlockMs / 1000;
    a.on = true;
}

void web_audio_update(uint64_t machine_ns) {
    WebAudio& a = audio();
    if (!a.on) {
        speaker_stream_drop(a.speaker);  // so the log stays short
        return;
    }
    speaker_stream_render(a.speaker, machine_ns, a.samples);
    if (a.samples.size() < a.block_samples) return;
    a.block.resize(a.samples.size());
    for (size_t i = 0; i < a.samples.size(); ++i) a.block[i] = a.samples[i] / 32768.0f;
    page_audio(a.block.data(), static_cast<int>(a.block.size()));
    a.samples.clear();
}
