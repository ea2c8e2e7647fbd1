// The scanner: a 128 x 16 map of the whole planet above the playfield. Its
// frame is drawn once per game; each blip is erased and redrawn straight in
// video memory when its object moves, so the scanner is never copied.
#include "game/control/game.h"
#include "game/world/world.h"
#include "platform/memory.h"
#include "toolkit/display/vgaprn.h"

Blip BlipTable[150];

constexpr uint8_t ScannerBackground = 157;
constexpr uint16_t ScannerTop = 30, ScannerBottom = 45;     // inside rows
constexpr uint16_t ScannerLeft = 96, ScannerRight = 223;    // inside columns
constexpr uint16_t BlipHome = ScannerTop * 320 + ScannerLeft;

static inline void screenbyte(uint16_t offset, uint8_t colour) {
    pc_segment(kSegVga)[offset] = colour;
}

static inline bool liveblip(int16_t index) {
    return index >= 0 && index < BlipMax && BlipTable[index].offset != 0;
}

void initscanner() {
    uint8_t* screen = ScreenTarget.pixels;
    uint16_t stride = ScreenTarget.width;
    for (uint16_t y = ScannerTop; y <= ScannerBottom; y++)
        for (uint16_t x = ScannerLeft; x <= ScannerRight; x++) screen[y * stride + x] = ScannerBackground;
    // The white stretch of the frame lines marks the part of the planet in view.
    for (int16_t x = ScannerLeft; x <= ScannerRight; x++) {
        uint8_t colour = (x - 160 < 20 && 160 - x < 20) ? 15 : 1;
        screen[(ScannerTop - 1) * stride + x] = colour;
        screen[(ScannerBottom + 1) * stride + x] = colour;
    }
    for (uint16_t y = ScannerTop; y <= ScannerBottom; y++) {
        screen[y * stride + ScannerLeft - 1] = 1;
        screen[y * stride + ScannerRight + 1] = 1;
    }
    for (int16_t i = 0; i < BlipMax; i++) BlipTable[i].offset = 0;
}

int16_t newblip(int16_t colour) {
    for (int16_t i = 0; i < BlipMax; i++) {
        if (BlipTable[i].offset == 0) {
            BlipTable[i].colour = (uint8_t)colour;
            BlipTable[i].offset = BlipHome;
            return i;
        }
    }
    return -1;
}

void moveblip(int16_t index, int16_t x, int16_t y) {
    if (!liveblip(index)) return;
    Blip& b = BlipTable[index];
    // Unsigned shifts and 16-bit arithmetic: a row of -1 lands on the frame's top line.
    uint16_t column = (uint16_t)((uint16_t)(x - CameraX + 353) & 1023) >> 3;
    uint16_t offset = (uint16_t)((ScannerTop + ((uint16_t)y >> 3)) * 320 + ScannerLeft + column);
    screenbyte(b.offset, ScannerBackground);
    if (index == 0) screenbyte((uint16_t)(b.offset + 1), ScannerBackground);
    screenbyte(offset, b.colour);
    if (index == 0) screenbyte((uint16_t)(offset + 1), b.colour);
    b.offset = offset;
}

void colorblip(int16_t index, int16_t colour) {
    if (!liveblip(index)) return;
    BlipTable[index].colour = (uint8_t)colour;
    screenbyte(BlipTable[index].offset, (uint8_t)colour);
}

void freeblip(int16_t index) {
    if (!liveblip(index)) return;
    screenbyte(BlipTable[index].offset, ScannerBackground);
    BlipTable[index].offset = 0;
}

void hideblip(int16_t index) {
    if (!liveblip(index)) return;
    screenbyte(BlipTable[index].offset, ScannerBackground);
}

void scannerreset() {
    for (Blip& b : BlipTable) b = Blip{};
}
