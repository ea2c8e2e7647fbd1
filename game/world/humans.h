// Humans walking on the planet, abducted, falling or carried by the ship.
#pragma once
#include <cstdint>

// Human status, held in phase.
enum : int16_t { HumanWalking = 1, HumanTargeted = 2, HumanAbducted = 3, HumanFalling = 4, HumanCarried = 5 };

extern uint16_t HumanCount;    // humans alive after the last update

void humansreset();   // power-on state
void updatehumans();
