// The PIT (channel 2 drives the speaker) and port 61h. Every change of the
// speaker's gate (bit 0), data (bit 1) or channel-2 divisor is logged with its
// machine-time stamp for the audio renderer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t kPitHz = 1193182;

struct SpeakerEvent {
    uint64_t t_ns;
    uint8_t port61;      // bits 0 (gate) and 1 (data)
    uint16_t divisor;    // channel 2 reload value; 0 counts as 65536
    bool restart = false;  // a control word then a new count restarted the counter (output high)
};

void timer_reset();
uint8_t timer_port61();
void timer_write_port61(uint8_t value);
void timer_write_port43(uint8_t value);
void timer_write_port42(uint8_t value);
uint8_t timer_read_port42();

// Speaker state now, and the events since the last drain (oldest first).
SpeakerEvent speaker_state();
void speaker_drain(std::vector<SpeakerEvent>& out);
// Whether anything records sound (on at power-on). Off, no event is logged
// and the log is emptied: a run without audio keeps no history of the speaker.
void speaker_set_recording(bool on);
