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

    // One dot per 4-unit cell, at the cell's last unit: dot i at x = 4i + 3 - sub,
    // on the 16-bit column x - CameraX. The columns step by 4 over less than
    // 1,024, so the dots inside the window are one run: the loop starts at its
    // first dot and stops after its last.
    int16_t sub = (int16_t)(TerrainScroll & 3);
    int16_t first = (int16_t)(TerrainScroll / 4);
    uint8_t* const buffer = PlayBuffer;
    uint16_t column = (uint16_t)(3 - sub - CameraX);
    int16_t i = 0;
    if (column >= (uint16_t)PlayWidth) {
        // The first dot in the window is the first past the 16-bit wrap.
        i = (int16_t)((65536 - column + 3) / 4);
        column = (uint16_t)(column + 4 * i);
    }
    for (; i < 256 && column < (uint16_t)PlayWidth; i++, column = (uint16_t)(column + 4)) {
        const int16_t y = TerrainTable[(first + i) & 255];
        if ((uint16_t)y < (uint16_t)PlayHeight) buffer[y * PlayWidth + column] = 6;
    }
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
