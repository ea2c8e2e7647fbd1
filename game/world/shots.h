// Enemy shots: bullets aimed at the ship and mines laid by bombers. Positions
// and steps are in sixteenths of a unit.
#pragma once
#include <cstdint>

enum : uint8_t { bullet = 1, mine = 2 };

void fireshot(int16_t x, int16_t y, int16_t kind);
void updateshots();
