// The object tables, the playfield buffer and the drawing primitives.
#include <cstring>

#include "game/control/game.h"
#include "game/world/world.h"
#include "platform/memory.h"

ObjectRecord* StarTable;
ObjectRecord* LaserTable;
ObjectRecord* AlienTable;
ObjectRecord* HumanTable;
ObjectRecord* ShotTable;
ObjectRecord* PopupTable;

uint8_t* PlayBuffer;
uint16_t FlashColor;

void playfieldreset() {
    StarTable = LaserTable = AlienTable = HumanTable = ShotTable = PopupTable = nullptr;
    PlayBuffer = nullptr;
    FlashColor = 0;
}

void plotpixel(int16_t x, int16_t y, int16_t colour) {
    // Unsigned compares reject negative columns and rows too.
    uint16_t column = (uint16_t)(x - CameraX);
    if (column < (uint16_t)PlayWidth && (uint16_t)y < (uint16_t)PlayHeight)
        PlayBuffer[y * PlayWidth + column] = (uint8_t)colour;
}

// A row's n pixels one at a time, each over the playfield where it is inked.
static inline void drawrow(uint8_t* dst, const uint8_t* src, int16_t cols) {
    for (int16_t i = 0; i < cols; i++)
        if (src[i] != 0) dst[i] = src[i];
}

// A row's n pixels (n <= 16) over the playfield as one piece of sixteen
// bytes: the mask keeps the playfield under the sprite's holes and past its n
// pixels as it was. The rows lie back to back, so the bytes past a row are the
// next row's, or after the last row up to 15 bytes of the guard.
using Pixels16 = uint8_t __attribute__((vector_size(16)));
static_assert(sizeof(Pixels16) == 16, "sixteen pixels in one vector");
static_assert(PlayGuard >= 15, "the guard after the playfield holds a piece's overrun");

static inline void drawpiece16(uint8_t* dst, const uint8_t* src, int16_t n) {
    static const Pixels16 lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Pixels16 s, d;
    std::memcpy(&s, src, sizeof s);
    std::memcpy(&d, dst, sizeof d);
    const Pixels16 m = (Pixels16)((s != 0) & (lane < (uint8_t)n));
    d = (s & m) | (d & ~m);
    std::memcpy(dst, &d, sizeof d);
}

void drawsprite(int16_t x, int16_t y, const Sprite* sprite) {
    int16_t c = (int16_t)(x - CameraX);
    int16_t w = (int16_t)sprite->width;
    int16_t h = (int16_t)sprite->height;
    const uint8_t* src = sprite->pixels;
    const uint8_t* const end = src + w * h;

    if (c + w <= 0 || c >= PlayWidth || y + h <= 0 || y >= PlayHeight) return;

    // Clip once per sprite: first column and row to copy, and how many.
    int16_t skipx = 0, skipy = 0;
    if (c < 0) { skipx = (int16_t)-c; c = 0; }
    if (y < 0) { skipy = (int16_t)-y; y = 0; }
    int16_t cols = (int16_t)(w - skipx);
    if (c + cols > PlayWidth) cols = (int16_t)(PlayWidth - c);
    int16_t rows = (int16_t)(h - skipy);
    if (y + rows > PlayHeight) rows = (int16_t)(PlayHeight - y);
    if (cols <= 0 || rows <= 0) return;

    src += skipy * w + skipx;
    uint8_t* dst = PlayBuffer + y * PlayWidth + c;
    for (int16_t r = 0; r < rows; r++, src += w, dst += PlayWidth) {
        // Sixteen pixels at a time while the sprite's data runs on that far,
        // the rest one at a time.
        int16_t i = 0;
        for (; i < cols && end - (src + i) >= 16; i = (int16_t)(i + 16))
            drawpiece16(dst + i, src + i, (int16_t)(cols - i < 16 ? cols - i : 16));
        drawrow(dst + i, src + i, (int16_t)(cols - i));
    }
}

void clearbuffer(int16_t colour) {
    // The rows lie back to back (stride = width), so the buffer is one block.
    std::memset(PlayBuffer, colour & 0xFF, (size_t)PlayWidth * PlayHeight);
}

void showbuffer() {
    uint8_t* screen = pc_segment(kSegVga);
    for (int16_t r = 0; r < PlayHeight; r++)
        std::memcpy(screen + 320 * (PlayScreenRow + r) + 1, PlayBuffer + r * PlayWidth, PlayWidth);
}
