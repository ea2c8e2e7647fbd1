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

void drawsprite(int16_t x, int16_t y, const Sprite* sprite) {
    int16_t c = (int16_t)(x - CameraX);
    int16_t w = (int16_t)sprite->width;
    int16_t h = (int16_t)sprite->height;
    const uint8_t* src = sprite->pixels;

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
    for (int16_t r = 0; r < rows; r++) {
        // Written as a select rather than a skipped store, so the compiler can do a row at a time.
        for (int16_t i = 0; i < cols; i++) dst[i] = src[i] != 0 ? src[i] : dst[i];
        src += w;
        dst += PlayWidth;
    }
}

void clearbuffer(int16_t colour) {
    // The rows lie back to back (stride = width), so the buffer is one block.
    std::memset(PlayBuffer, colour & 0xFF, (size_t)PlayWidth * PlayHeight);
}

void showbuffer() {
    uint8_t* screen = pc_segment(kSegVga);
    const uint8_t* row = PlayBuffer;
    for (int16_t r = 0; r < PlayHeight; r++, row += PlayWidth)
        std::memcpy(screen + 320 * (PlayScreenRow + r) + 1, row, PlayWidth);
}
