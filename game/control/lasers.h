// The ship's laser beams.
#pragma once
#include <cstdint>

extern uint16_t LaserColor;
extern int16_t LaserColorStep;
extern uint16_t FireLatch;

void lasersreset();   // power-on state
void updatelasers();
