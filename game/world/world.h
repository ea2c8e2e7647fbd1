// The world: the object record and its six tables, the off-screen playfield
// and the four drawing primitives every actor draws with.
//
// World x is 0..1023 and wraps (every move is masked with 1023); world y is the
// playfield row 0..127 and does not wrap. An object is drawn at column
// x - CameraX, a plain 16-bit difference: only columns 0..317 are visible.
#pragma once
#include <cstddef>
#include <cstdint>

// One slot of an object table; the slot is free when flag is 0.
struct ObjectRecord {
    uint8_t flag;
    uint8_t type;
    int16_t x;
    int16_t y;
    int16_t dx;
    int16_t dy;
    int16_t timer;
    int16_t count;
    int16_t frame;
    int16_t phase;
    int16_t blip;
    int16_t delay;
    int16_t lockid;
};
static_assert(sizeof(ObjectRecord) == 24, "ObjectRecord is 24 bytes");
static_assert(offsetof(ObjectRecord, x) == 2 && offsetof(ObjectRecord, lockid) == 22,
              "ObjectRecord fields are packed in order");

// Table capacities.
constexpr int16_t StarMax = 50;
constexpr int16_t LaserMax = 10;
constexpr int16_t AlienMax = 150;
constexpr int16_t HumanMax = 10;
constexpr int16_t ShotMax = 30;
constexpr int16_t PopupMax = 10;

// Allocated zero-filled once by initonce; the program never frees them.
extern ObjectRecord* StarTable;
extern ObjectRecord* LaserTable;
extern ObjectRecord* AlienTable;
extern ObjectRecord* HumanTable;
extern ObjectRecord* ShotTable;
extern ObjectRecord* PopupTable;

// The playfield: 318 x 128 bytes, row stride 318, inside one block with 320
// guard bytes before and after it that must stay zero.
constexpr int16_t PlayWidth = 318;
constexpr int16_t PlayHeight = 128;
constexpr uint16_t PlayGuard = 320;
constexpr uint16_t PlayBlockSize = 41344;   // 320 + 318 * 128 + 320
constexpr int16_t PlayScreenRow = 50;       // screen row of playfield row 0
extern uint8_t* PlayBuffer;                 // block start + 320 while the program runs

// An image: width, height and width x height pixels row by row, top row
// first; pixel value 0 is transparent.
struct Sprite {
    uint16_t width;
    uint16_t height;
    const uint8_t* pixels;
};

// Colour of the next frame's playfield clear; 0 is black.
extern uint16_t FlashColor;

// Power-on state: no tables, no playfield (they went with the heap's reset).
void playfieldreset();

void plotpixel(int16_t x, int16_t y, int16_t colour);
void drawsprite(int16_t x, int16_t y, const Sprite* sprite);
void clearbuffer(int16_t colour);
void showbuffer();

#include "game/world/aliens.h"
#include "game/world/humans.h"
#include "game/world/particles.h"
#include "game/world/popups.h"
#include "game/world/scanner.h"
#include "game/world/shots.h"
#include "game/world/terrain.h"
