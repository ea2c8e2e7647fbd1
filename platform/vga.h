// The VGA adapter: mode 13h and text mode 03h, the DAC and the text cursor.
// The BIOS reaches it through INT 10h (cpu.h); these calls are the same
// operations for the platform's own use and the front ends' view of it.
#pragma once
#include <cstdint>

constexpr uint8_t kModeText = 0x03;
constexpr uint8_t kModeGraphics = 0x13;

void vga_reset();
// A mode set clears the new mode's screen memory and loads its default palette.
void vga_set_mode(uint8_t mode);
uint8_t vga_mode();

// DAC: 256 entries of 6-bit red, green, blue (BIOS block set/get semantics:
// entries wrap past 255, values are masked to 6 bits on set).
void vga_dac_set_block(uint16_t first, uint16_t count, const uint8_t* rgb);
void vga_dac_get_block(uint16_t first, uint16_t count, uint8_t* rgb);
const uint8_t* vga_dac();              // 768 bytes

// Text cursor: shape as INT 10h AH=01h (CH start line, CL end line; bit 5 of
// CH hides it) and position of page 0 (column, row from 0).
void vga_set_cursor_shape(uint16_t shape);
uint16_t vga_cursor_shape();
void vga_set_cursor_pos(uint8_t column, uint8_t row);
uint8_t vga_cursor_column();
uint8_t vga_cursor_row();

// Counts every mode set, DAC write and cursor change, so a front end can tell
// that the picture may have changed (screen memory is compared separately).
uint32_t vga_state_serial();

// The standard 16 text colours index these DAC entries (attribute controller).
extern const uint8_t kTextAttributeToDac[16];
// Default palette loaded by a mode set.
void vga_default_palette(uint8_t mode, uint8_t* rgb768);
