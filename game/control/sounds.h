// Sound effects on the PC speaker: three tone sequences, the explosion
// crackle and the tally tone.
#pragma once
#include <cstdint>

extern uint16_t NoiseFrames;   // frames of explosion noise still to go

void soundsreset();   // power-on state: every sequence and the crackle stopped
void soundframe();
void soundabduct();
void soundlaser();
void soundrescue();
void soundexplode();
void soundoff();
bool noisetick();   // true while the crackle runs
void soundbonus();
