// Sound effects on the PC speaker, advanced once a frame: three tone
// sequences (warble, laser, rescue) in that priority, the explosion crackle
// made by random flips of the speaker's data bit from the busy loops, and the
// tally tone.
#include "game/control/game.h"
#include "platform/ports.h"
#include "toolkit/display/tick.h"

uint16_t NoiseFrames;

namespace {

struct ToneSequence {
    const uint16_t* tones;
    uint16_t length;
    uint16_t active;
    uint16_t index;
};

constexpr uint16_t WarbleTones[11] = {1500, 1600, 1450, 1700, 1400, 1800, 1350, 1900, 1300, 2000, 1250};
constexpr uint16_t LaserTones[4] = {6000, 5500, 5000, 4500};
constexpr uint16_t RescueTones[10] = {1000, 1500, 1050, 1550, 1100, 1600, 1150, 1650, 1200, 1700};

// Highest priority first.
ToneSequence Sequences[3] = {
    {WarbleTones, 11, 0, 0},
    {LaserTones, 4, 0, 0},
    {RescueTones, 10, 0, 0},
};
ToneSequence& Warble = Sequences[0];
ToneSequence& Laser = Sequences[1];
ToneSequence& Rescue = Sequences[2];

constexpr uint16_t NoiseLength = 16;

// Timer channel 2 drives the speaker; the gate and data bits are switched on
// (with the square-wave mode byte) only when both were off.
void tone(uint16_t hz) {
    uint16_t divisor = (uint16_t)(1193181UL / hz);
    uint8_t control = pc_inp(0x61);
    if ((control & 3) == 0) {
        pc_outp(0x61, (uint8_t)(control | 3));
        pc_outp(0x43, 0xB6);
    }
    pc_outp(0x42, (uint8_t)divisor);
    pc_outp(0x42, (uint8_t)(divisor >> 8));
}

void start(ToneSequence& s) {
    s.active = 1;
    s.index = 0;
}

}  // namespace

void soundframe() {
    if (SoundEnabled == 0) {
        soundoff();
        return;
    }
    if (NoiseFrames != 0) {
        NoiseFrames--;
        noisetick();
        return;   // the sequences wait, keeping their place
    }
    for (ToneSequence& s : Sequences) {
        if (!s.active) continue;
        tone(s.tones[s.index]);
        s.index++;
        if (s.index >= s.length) s.active = 0;
        return;
    }
    soundoff();
}

void soundabduct() { start(Warble); }
void soundlaser() { start(Laser); }
void soundrescue() { start(Rescue); }

void soundexplode() {
    soundoff();
    NoiseFrames = NoiseLength;
}

void soundoff() {
    dos_nosound();
    for (ToneSequence& s : Sequences) s.active = 0;
    NoiseFrames = 0;
}

// The chance of a flip falls from 16 in 20 as the noise counts down.
bool noisetick() {
    if (NoiseFrames == 0) return false;
    if (randbelow(20) < (int16_t)NoiseFrames && SoundEnabled) pc_outp(0x61, (uint8_t)(pc_inp(0x61) ^ 2));
    return true;
}

void soundbonus() {
    if (SoundEnabled)
        tone(1000);
    else
        soundoff();
}

void soundsreset() {
    for (ToneSequence& s : Sequences) s.active = s.index = 0;
    NoiseFrames = 0;
}
