/*
 * Records the PC speaker as a 16-bit mono WAV file, following the machine's clock. wav_open starts
 * the file with a placeholder header, wav_update renders the sound up to the present and writes it
 * in large blocks, and wav_finish renders the rest, corrects the header and commits the file. They
 * share one WavState, whose file pointer is null while nothing is recorded, which turns update and
 * finish into no-ops.
 */
#include "frontend/shared/wav.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host_file.h"
#include "platform/machine.h"
#include "frontend/shared/speaker_synth.h"

namespace {

constexpr uint32_t kSampleRateHz = 48000;
// 65536 samples, about 1.4 seconds of sound or 128 KiB a write.
constexpr size_t kFlushSamples = 1 << 16;
constexpr long kHeaderBytes = 44;

struct WavState {
    HostWrite out;  // renamed over the target when the run ends
    FILE* file = nullptr;
    std::string path;
    SpeakerStream speaker;
    std::vector<int16_t> samples;
    uint64_t written = 0;  // samples in the file
    bool failed = false;
};

WavState& wav() {
    static WavState* state = new WavState;  // outlives every exit function
    return *state;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, static_cast<uint16_t>(v));
    put16(p + 2, static_cast<uint16_t>(v >> 16));
}

void write_header(FILE* f, uint64_t samples) {
    // The size fields have 32 bits. The cap leaves room for the 36 header bytes added below:
    // FFFFFFD0h + 24h = FFFFFFF4h, which does not wrap.
    const uint32_t data_bytes = static_cast<uint32_t>(samples * 2 > 0xFFFFFFD0u ? 0xFFFFFFD0u : samples * 2);
    uint8_t h[kHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 1);  // mono
    put32(h + 24, kSampleRateHz);
    put32(h + 28, kSampleRateHz * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
    std::fwrite(h, 1, sizeof h, f);
}

void flush_samples(WavState& w) {
    if (w.samples.empty()) return;
    std::vector<uint8_t> bytes(w.samples.size() * 2);
    // Byte by byte, so the file is little-endian on any host.
    for (size_t i = 0; i < w.samples.size(); ++i) put16(&bytes[i * 2], static_cast<uint16_t>(w.samples[i]));
    if (std::fwrite(bytes.data(), 1, bytes.size(), w.file) != bytes.size()) w.failed = true;
    w.written += w.samples.size();
    w.samples.clear();
}

void render_to(WavState& w, uint64_t end_ns) {
    speaker_stream_render(w.speaker, end_ns, w.samples);
    if (w.samples.size() >= kFlushSamples) flush_samples(w);
}

}  // namespace

bool wav_open(const std::string& path, std::string& error) {
    WavState& w = wav();
    std::string why;
    if (!host_write_begin(w.out, path, why)) {
        error = host_write_error(path, why);
        return false;
    }
    w.file = w.out.file;
    w.path = path;
    // Holds the 44 bytes until wav_finish knows the sample count.
    write_header(w.file, 0);
    speaker_stream_begin(w.speaker, kSampleRateHz, machine_now_ns());
    return true;
}

void wav_update() {
    WavState& w = wav();
    if (w.file) render_to(w, machine_now_ns());
}

void wav_finish() {
    WavState& w = wav();
    if (!w.file) return;
    // One nanosecond on, so an event at this very moment is heard too.
    render_to(w, machine_now_ns() + 1);
    flush_samples(w);
    if (std::fseek(w.file, 0, SEEK_SET) == 0)
        write_header(w.file, w.written);
    else
        w.failed = true;
    w.file = nullptr;
    std::string why = "write error";
    // A failed write skips the commit, so an incomplete file does not replace the target.
    if (w.failed || !host_write_commit(w.out, why)) {
        host_write_abandon(w.out);  // the old file, if any, stays as it was
        std::fprintf(stderr, "zarvok: %s\n", host_write_error(w.path, why).c_str());
    }
}
