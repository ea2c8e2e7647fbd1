#include "frontend/web/web_audio.h"

#include <cstdint>
#include <vector>

#include "frontend/shared/speaker_synth.h"
#include "frontend/web/web_bridge.h"

namespace {

// While the game only waits for its next tick, the program still wakes to
// send the sound on once the page's clock has passed the machine time sent by
// this much: no sample waits longer to leave than one in a 3-ms block did.
// (Machine time leads the clock by the pacer's 4 ms, so that is a send every
// 7 ms, and the worklet's queue holds what it held with the blocks.)
constexpr uint64_t kSendEveryNs = 3'000'000;

struct WebAudio {
    bool on = false;
    SpeakerStream speaker;
    std::vector<int16_t> samples;
    std::vector<float> block;
    uint64_t rendered_ns = 0;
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
    a.rendered_ns = machine_ns;
    a.on = true;
}

void web_audio_update(uint64_t machine_ns) {
    WebAudio& a = audio();
    if (!a.on) {
        speaker_stream_drop(a.speaker);  // so the log stays short
        return;
    }
    speaker_stream_render(a.speaker, machine_ns, a.samples);
    a.rendered_ns = machine_ns;
}

void web_audio_send() {
    WebAudio& a = audio();
    if (!a.on || a.samples.empty()) return;
    a.block.resize(a.samples.size());
    for (size_t i = 0; i < a.samples.size(); ++i) a.block[i] = a.samples[i] / 32768.0f;
    page_audio(a.block.data(), static_cast<int>(a.block.size()));
    a.samples.clear();
}

uint64_t web_audio_due_ns() {
    const WebAudio& a = audio();
    return a.on ? a.rendered_ns + kSendEveryNs : UINT64_MAX;  // what is rendered goes before the sleep
}
