// The mouse driver (INT 33h) and a pointer drawn into the mode 13h screen, with clicks
// turned into key codes for screens that wait for a key.
#pragma once
#include <cstdint>

// A pointer image: width, height and width x height pixels row by row; 0 is transparent.
struct MouseImage {
    uint16_t width;
    uint16_t height;
    const uint8_t* pixels;
};

constexpr uint16_t MouseSaveBytes = 400;  // the largest image the save buffer holds

extern uint8_t* mouse_vga_savebuf;  // pixels under the drawn pointer
extern const MouseImage mouse_vga_arrow;
extern const MouseImage* mouse_vga_image;
extern int16_t mouse_vga_x, mouse_vga_y;  // top-left corner (the hot spot) on the screen

// Power-on state: no driver tried, no pointer (its buffer went with the heap's reset).
void mouse_reset();
int16_t mouse_init();
void mouse_read();
void mouse_setpos(int16_t x, int16_t y);
void mouse_vga_start(int16_t = 0, int16_t = 0);
void mouse_vga_track();
void mouse_vga();
void mouse_vga_erase();
void mouse_vga_stop();
void mouse_vga_update();
void mouse_vga_goto(int16_t x, int16_t y);
int16_t mouse_vga_poll();
void mouse_vga_left_key(uint16_t key);
