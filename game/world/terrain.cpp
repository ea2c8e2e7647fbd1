// Terrain and stars. Both scroll at exactly ShipSpeed: there is no parallax.
#include "game/control/game.h"
#include "game/world/world.h"

int16_t TerrainTable[256];
int16_t TerrainScroll;

void drawterrain() {
    // With no human left the planet is gone, and its rotation stands still.
    if (HumanCount == 0) return;

    TerrainScroll = (int16_t)(TerrainScroll + ShipSpeed);
    while (TerrainScroll < 0) TerrainScroll = (int16_t)(TerrainScroll + 1024);
    while (TerrainScroll >= 1024) TerrainScroll = (int16_t)(TerrainScroll - 1024);

    // One dot per 4-unit cell, at the cell's last unit.
    int16_t sub = (int16_t)(TerrainScroll & 3);
    int16_t first = (int16_t)(TerrainScroll / 4);
    for (int16_t i = 0; i < 256; i++) plotpixel((int16_t)(4 * i + 3 - sub), TerrainTable[(first + i) & 255], 6);
}

void updatestars() {
    for (int16_t i = 0; i < StarMax; i++) {
        noisetick();   // the star loop paces the explosion crackle
        ObjectRecord* s = &StarTable[i];
        s->x = (int16_t)((s->x - ShipSpeed) & 1023);
        plotpixel(s->x, s->y, 8);
    }
}

void terrainreset() {
    for (int16_t& h : TerrainTable) h = 0;
    TerrainScroll = 0;
}
