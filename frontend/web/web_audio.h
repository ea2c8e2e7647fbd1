// The speaker in the page: the shared band-limited synthesiser renders the
// machine's speaker events up to machine time, and what each of the
// program's turns rendered goes to the page's AudioWorklet in one message,
// which plays it from a short queue.
#pragma once
#include <cstdint>

// The page's audio started (after the first key or click) at this rate.
void web_audio_begin(uint32_t sample_rate_hz, uint64_t machine_ns);
// Renders everything up to machine_ns.
void web_audio_update(uint64_t machine_ns);
// Sends what was rendered since the last send, before the program hands
// control to the page.
void web_audio_send();
// The machine time by which the worklet needs more: a host may sleep until
// then while the game only waits (UINT64_MAX while no sound plays).
uint64_t web_audio_due_ns();
