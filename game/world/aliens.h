// Aliens: the AlienTable's six kinds and their one update per frame.
#pragma once
#include <cstdint>

// The type byte of an AlienTable record.
enum : uint8_t { lander = 1, rogue = 2, pod = 3, podling = 4, bomber = 5, hunter = 6 };

extern uint16_t AlienCount;    // occupied non-hunter slots seen by the last update
extern uint16_t ActiveCount;   // non-hunter aliens present when their update began
extern uint16_t PlanetTimer;   // frames since the last human died, 0..20

// aliens.cpp: the shared frame skeleton and the lander.
void aliensreset();   // power-on state of the counts
void updatealiens();
// kinds.cpp: rogues, pods, podlings, bombers and hunters.
void podburst(int16_t x, int16_t y);
