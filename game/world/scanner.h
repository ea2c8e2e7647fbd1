// The scanner: one dot per object of the whole planet, drawn straight into
// video memory above the playfield.
#pragma once
#include <cstdint>

struct Blip {
    uint16_t offset;   // screen byte offset; 0 = free
    uint8_t colour;
};

constexpr int16_t BlipMax = 150;
extern Blip BlipTable[150];

void scannerreset();   // power-on state: every blip free
void initscanner();
int16_t newblip(int16_t colour);
void moveblip(int16_t index, int16_t x, int16_t y);
void colorblip(int16_t index, int16_t colour);
void freeblip(int16_t index);
void hideblip(int16_t index);
