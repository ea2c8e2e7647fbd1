// The object tables, the playfield buffer and the drawing primitives.
#include <cstddef>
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

// Nonzero bytes of v as 0xFF, zero bytes as 0x00.
static inline uint64_t inkmask(uint64_t v) {
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
    uint64_t high = (((v & low7) + low7) | v) & ~low7;   // bit 7 of each byte: byte != 0
    return (high >> 7) * 0xFF;
}

// The inked pixels of n bytes (8 at most) of a sprite row over the playfield.
template <typename Word>
static inline void drawpiece(uint8_t* dst, const uint8_t* src) {
    Word s, d;
    std::memcpy(&s, src, sizeof s);
    std::memcpy(&d, dst, sizeof d);
    const Word m = (Word)inkmask(s);
    d = (Word)((s & m) | (d & ~m));
    std::memcpy(dst, &d, sizeof d);
}

// One sprite row over the playfield: 8 pixels at a time, then 4, 2 and 1,
// each with a mask of the inked pixels; no branch on what a sprite holds.
static inline void drawrow(uint8_t* dst, const uint8_t* src, int16_t cols) {
    int16_t i = 0;
    for (; i + 8 <= cols; i += 8) drawpiece<uint64_t>(dst + i, src + i);
    if (cols & 4) {
        drawpiece<uint32_t>(dst + i, src + i);
        i += 4;
    }
    if (cols & 2) {
        drawpiece<uint16_t>(dst + i, src + i);
        i += 2;
    }
    if (cols & 1) drawpiece<uint8_t>(dst + i, src + i);
}

// Sixteen pixels over the playfield, of which lanes from .. to - 1 are the
// sprite's: the mask keeps the playfield under the other lanes, and under the
// sprite's holes, as it was.
using Pixels16 = uint8_t __attribute__((vector_size(16)));
static_assert(sizeof(Pixels16) == 16, "sixteen pixels in one vector");

static inline void drawlanes(uint8_t* dst, const uint8_t* src, int16_t from, int16_t to) {
    static const Pixels16 lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Pixels16 s, d;
    std::memcpy(&s, src, sizeof s);
    std::memcpy(&d, dst, sizeof d);
    const Pixels16 m = (Pixels16)((s != 0) & (lane >= (uint8_t)from) & (lane < (uint8_t)to));
    d = (s & m) | (d & ~m);
    std::memcpy(dst, &d, sizeof d);
}

// A row's n pixels (n <= 16) as the first lanes of sixteen bytes: the rows lie
// back to back with a guard after the last, so the bytes are inside the block.
static inline void drawpiece16(uint8_t* dst, const uint8_t* src, int16_t n) { drawlanes(dst, src, 0, n); }

// The same with the n pixels as the last lanes: the piece starts 16 - n bytes
// before the row, in the sprite's data and in the playfield (the row before,
// or the guard before the first), and keeps those.
static inline void drawpiece16back(uint8_t* dst, const uint8_t* src, int16_t n) {
    drawlanes(dst + n - 16, src + n - 16, (int16_t)(16 - n), 16);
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
    int16_t r = 0;
    if (cols <= 16) {
        // A row in one piece: first the rows with sixteen bytes of data from
        // their start, with no test per row; the others as below.
        const ptrdiff_t left = end - src;
        const int16_t whole = left < 16 ? (int16_t)0 : (int16_t)((left - 16) / w + 1);
        const int16_t fast = whole < rows ? whole : rows;
        for (; r < fast; r++) {
            drawpiece16(dst, src, cols);
            src += w;
            dst += PlayWidth;
        }
        // The last rows: sixteen bytes ending at the row's last pixel, once
        // the data before the row reaches back that far.
        for (; r < rows; r++) {
            if ((src - sprite->pixels) + cols >= 16)
                drawpiece16back(dst, src, cols);
            else
                drawrow(dst, src, cols);
            src += w;
            dst += PlayWidth;
        }
        return;
    }
    for (; r < rows; r++) {
        // Sixteen at a time while the sprite's data runs on that far; the
        // last bytes of the data a piece at a time.
        int16_t i = 0;
        while (i < cols && end - (src + i) >= 16) {
            drawpiece16(dst + i, src + i, (int16_t)(cols - i < 16 ? cols - i : 16));
            i = (int16_t)(i + 16);
        }
        if (i < cols) drawrow(dst + i, src + i, (int16_t)(cols - i));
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
    // Each row in 32-byte pieces, the last one overlapping the one before:
    // plain moves, where a 318-byte copy would be a string instruction.
    static_assert(PlayWidth >= 32, "a row holds one piece");
    for (int16_t r = 0; r < PlayHeight; r++, row += PlayWidth) {
        uint8_t* dst = screen + 320 * (PlayScreenRow + r) + 1;
        for (int16_t i = 0; i + 32 <= PlayWidth; i += 32) std::memcpy(dst + i, row + i, 32);
        std::memcpy(dst + PlayWidth - 32, row + PlayWidth - 32, 32);
    }
}
