// Screen save and restore: a rectangle of the mode 13h screen with the palette.
#pragma once
#include <cstdint>

// Heap record whose first byte is its kind: 1 copy in memory, 2 copy in a file.
typedef uint8_t* ScreenSave;

enum : uint8_t { VGAZIP_MEMORY = 1, VGAZIP_FILE = 2 };

// Memory form: kind, x, y, w, h (16-bit, little-endian), 768 palette bytes, then the pixels.
constexpr uint16_t VgazipHeader = 777;
// File form: kind, then the temporary file's name (at most 48 characters and its NUL).
constexpr uint16_t VgazipRecord = 50;
// A copy stays in memory only when this much is still free besides it.
constexpr uint16_t VgazipSpare = 32000;

// Power-on state: no copy in a file held. Files still held are deleted (on the host
// directly: the machine's clock has just been reset).
void vgazip_reset();

// The rectangle must lie within the 320 x 200 screen; null when it does not, or when
// neither form could be made.
ScreenSave vgazip_fast(int16_t x, int16_t y, int16_t w, int16_t h);
// Draws the copy back (palette first), releases it; null does nothing.
void vgazip_restore(ScreenSave save);
