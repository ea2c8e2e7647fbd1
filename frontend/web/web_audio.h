// The speaker in the page: the shared band-limited synthesiser renders the
// machine's speaker events up to machine time, and the samples go in small
// blocks to the page's AudioWorklet, which plays them from a short queue.
#pragma once
#include <cstdint>

// The page's audio started (after the first key or click) at this rate.
void web_audio_begin(uint32_t sample_rate_hz, uint64_t machine_ns);
// Renders everything up to machine_ns; sends a block once one is full.
void web_audio_update(uint64_t machine_ns);
