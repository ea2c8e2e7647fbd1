// Waves: set-up, alien spawning, the start of a life and the hunter pressure.
#pragma once
#include <cstdint>

#include "game/world/world.h"

// One row per wave: landers, bombers, pods, lander group delay, podlings per pod.
constexpr int16_t NumWaves = 16;
extern const int16_t WaveTable[16][5];
extern const int16_t* WaveRow;
extern uint16_t AlienCursor;
extern uint16_t HunterTimer;
extern uint16_t HunterInterval;

void wavesreset();   // power-on state: no wave row, no hunter pressure
void initwave();
void resetaliens();
void initlife();
void initaliens();
void spreadhumans();
void refillhumans();
void maketerrain();
void scatterstars();
void clearlasers();
void clearshots();
void clearpopups();
int16_t findalien();   // a free AlienTable slot, or -1
ObjectRecord* takealien(uint8_t type);   // a free slot made an alien of type, or nullptr
void checkpressure();
void sendhunter();
