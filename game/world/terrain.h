// The planet's surface profile and the star field.
#pragma once
#include <cstdint>

// Ground row of each 4-unit cell; the height under world x is
// TerrainTable[((x + TerrainScroll) & 1023) / 4].
extern int16_t TerrainTable[256];
extern int16_t TerrainScroll;   // 0..1023, the sum of all ShipSpeed values

void terrainreset();   // power-on state: every cell and the scroll 0
void drawterrain();
void updatestars();
