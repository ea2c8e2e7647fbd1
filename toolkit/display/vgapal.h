// Palettes: 256 entries of 6-bit red, green, blue; programmed through the video BIOS.
#pragma once
#include <cstdint>

typedef uint8_t Palette[768];

extern Palette CurrentPalette;
extern const Palette GamePalette;

void vgapal_reset();   // power-on state: CurrentPalette all black
void vgapal_set(const uint8_t* data, uint16_t count, uint16_t first);
void vgapal_get(uint8_t* data, uint16_t count, uint16_t first);
void vgapal_apply();
