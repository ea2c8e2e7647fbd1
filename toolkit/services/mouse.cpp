// The mouse: driver calls through INT 33h (0 reset, 3 read, 4 set position) and a pointer
// drawn straight into the frame buffer, which keeps the pixels it covers so that erasing it
// puts them back. Driver x runs 0..639 in mode 13h, twice the screen's pixels.
#include "toolkit/services/mouse.h"

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/vgaprn.h"

// Reads the mouse through the driver and keeps a software pointer on the 320 by 200 screen.
// mouse_vga_start allocates the save buffer and draws the first pointer; after that mouse_vga_poll
// or mouse_vga_update reads the driver, and redraws only when the pointer has moved. Drawing saves
// the pixels underneath and erasing puts them back, so the two must alternate. Previous and
// current button states are kept side by side so that polling can turn a new press into a key
// code.
static const int16_t MouseScreenWidth = 320;
static const int16_t MouseScreenHeight = 200;

// Driver state.
static uint8_t MouseTried;
static uint8_t MousePresent;
static uint8_t MouseExitRegistered;
// In driver coordinates, so x is halved before it is used on the screen.
static int16_t MouseX, MouseY;
static uint16_t MouseButtons;
static int16_t MousePrevX, MousePrevY;
static uint16_t MousePrevButtons;

// Pointer state.
uint8_t* mouse_vga_savebuf;
const MouseImage* mouse_vga_image;
int16_t mouse_vga_x, mouse_vga_y;
// Where the pointer was last drawn. mouse_vga_track changes mouse_vga_x and mouse_vga_y before the
// erase, which therefore needs its own copy.
static int16_t MouseDrawnX, MouseDrawnY;
static uint16_t MouseMoved;
static uint16_t MouseLeftKey = KEY_ENTER;
static uint16_t MouseRightKey = KEY_ESC;

static const uint8_t MouseArrowPixels[8 * 9] = {
    8,  8,  0,  0,  0,  0,  0,  0,
    8, 15,  8,  0,  0,  0,  0,  0,
    8, 15, 15,  8,  0,  0,  0,  0,
    8, 15, 15, 15,  8,  0,  0,  0,
    8, 15, 15, 15, 15,  8,  0,  0,
    8, 15, 15, 15, 15, 15,  8,  0,
    8,  8,  8, 15, 15,  8,  8,  0,
    0,  0,  0,  8, 15, 15,  8,  0,
    0,  0,  0,  0,  8,  8,  8,  8,
};
const MouseImage mouse_vga_arrow = {8, 9, MouseArrowPixels};

static void mouse_driver(PcRegs& regs) {
    pc_int86(0x33, regs);
}

// The driver's pointer to (x, y), driver coordinates.
static void mouse_driver_setpos(int16_t x, int16_t y) {
    PcRegs regs;
    regs.ax = 4;
    regs.cx = (uint16_t)x;
    regs.dx = (uint16_t)y;
    mouse_driver(regs);
}

static void mouse_keep_previous() {
    MousePrevX = MouseX;
    MousePrevY = MouseY;
    MousePrevButtons = MouseButtons;
}

// Resets the driver when the program ends, so its state does not carry over to the next one.
static void mouse_exit() {
    PcRegs regs;
    regs.ax = 0;
    mouse_driver(regs);
}

int16_t mouse_init() {
    // Set before the outcome is known, so a failed search is not repeated by each mouse_read or
    // mouse_setpos.
    MouseTried = 1;
    PcVector vector = pc_getvect(0x33);
    // No driver is there if the vector is null or its handler begins with 0xCF, the IRET
    // instruction, which returns without doing anything.
    if (!vector.segment || vector.segment[vector.offset] == 0xCF) {
        MousePresent = 0;
        return 0;
    }
    MousePresent = 0;
    // The reset is tried up to five times, until the driver answers with a nonzero AL.
    for (int tries = 0; tries < 5 && !MousePresent; tries++) {
        PcRegs regs;
        regs.ax = 0;
        mouse_driver(regs);
        MousePresent = regs.al != 0;
    }
    if (!MousePresent) {
        MouseButtons = 0;
        return 0;
    }
    // The reset moves the driver's own position, so it is set to match MouseX and MouseY.
    mouse_driver_setpos(MouseX, MouseY);
    mouse_keep_previous();
    // Guards against registering the exit routine again when mouse_init is called more than once.
    if (!MouseExitRegistered) {
        dos_atexit(mouse_exit);
        MouseExitRegistered = 1;
    }
    return MousePresent;
}

void mouse_read() {
    if (!MouseTried) mouse_init();
    if (!MousePresent) return;
    // Must come before the new state is stored, since mouse_vga_poll finds clicks by comparing the
    // two.
    mouse_keep_previous();
    PcRegs regs;
    regs.ax = 3;
    mouse_driver(regs);
    MouseButtons = regs.bx;
    MouseX = (int16_t)regs.cx;
    MouseY = (int16_t)regs.dx;
}

void mouse_setpos(int16_t x, int16_t y) {
    if (!MouseTried) mouse_init();
    if (!MousePresent) return;
    mouse_keep_previous();
    mouse_driver_setpos(x, y);
    MouseX = x;
    MouseY = y;
}

// The frame buffer as the text printer's target describes it.
static uint8_t* mouse_screen_pixel(int16_t x, int16_t y) {
    uint8_t* base = ScreenTarget.pixels ? ScreenTarget.pixels : pc_segment(kSegVga);
    uint16_t width = ScreenTarget.width ? ScreenTarget.width : (uint16_t)MouseScreenWidth;
    // The offset is worked out in 32 bits: row 199 starts at 63680, too large for a signed 16-bit
    // value.
    return base + (int32_t)y * width + x;
}

void mouse_vga_start(int16_t, int16_t) {
    if (!MouseTried) mouse_init();
    // The buffer is allocated once and kept after mouse_vga_stop, so a later start uses it again.
    if (!mouse_vga_savebuf) {
        mouse_vga_savebuf = (uint8_t*)dos_farmalloc(MouseSaveBytes);
        if (!mouse_vga_savebuf) {
            AbortClue = "mouse_vga_savebuf";
            ab_exit(AB_NO_MEM);
        }
    }
    mouse_vga_image = &mouse_vga_arrow;
    // Tracking first gives mouse_vga the current position to draw at.
    mouse_vga_track();
    mouse_vga();
}

void mouse_vga_track() {
    int16_t old_x = mouse_vga_x, old_y = mouse_vga_y;
    mouse_read();
    // Driver x 639 becomes 319. The limits below then pull it back to 312 for the 8-pixel arrow,
    // so the whole image stays on the screen and no row wraps into the next.
    mouse_vga_x = (int16_t)(MouseX >> 1);
    mouse_vga_y = MouseY;
    const MouseImage* image = mouse_vga_image ? mouse_vga_image : &mouse_vga_arrow;
    if (mouse_vga_x + image->width >= MouseScreenWidth)
        mouse_vga_x = (int16_t)(MouseScreenWidth - image->width);
    if (mouse_vga_y + image->height >= MouseScreenHeight)
        mouse_vga_y = (int16_t)(MouseScreenHeight - image->height);
    // Compared after the limits are applied, so movement beyond the edge causes no redraw.
    MouseMoved = mouse_vga_x != old_x || mouse_vga_y != old_y;
}

// The pointer must not already be on the screen, or its own pixels would be saved as background.
void mouse_vga() {
    if (!mouse_vga_savebuf || !mouse_vga_image) return;
    const MouseImage* image = mouse_vga_image;
    // Saving takes one byte per pixel, transparent ones included; the arrow needs 72 of the 400.
    if ((uint32_t)image->width * image->height > MouseSaveBytes) {
        AbortClue = "mouse_vga: mouse too big";
        ab_exit(AB_GENERIC);
    }
    MouseDrawnX = mouse_vga_x;
    MouseDrawnY = mouse_vga_y;
    const uint8_t* src = image->pixels;
    uint8_t* save = mouse_vga_savebuf;
    for (int16_t row = 0; row < (int16_t)image->height; row++) {
        uint8_t* screen = mouse_screen_pixel(MouseDrawnX, (int16_t)(MouseDrawnY + row));
        for (int16_t col = 0; col < (int16_t)image->width; col++) {
            *save++ = screen[col];
            if (*src) screen[col] = *src;
            src++;
        }
    }
}

// Walks the image in the same order as mouse_vga, so mouse_vga_image must still be the one that
// was drawn.
void mouse_vga_erase() {
    if (!mouse_vga_savebuf || !mouse_vga_image) return;
    const MouseImage* image = mouse_vga_image;
    const uint8_t* src = image->pixels;
    const uint8_t* save = mouse_vga_savebuf;
    for (int16_t row = 0; row < (int16_t)image->height; row++) {
        uint8_t* screen = mouse_screen_pixel(MouseDrawnX, (int16_t)(MouseDrawnY + row));
        for (int16_t col = 0; col < (int16_t)image->width; col++) {
            // Transparent pixels were never overwritten: what was drawn there since stays.
            if (*src) screen[col] = *save;
            src++;
            save++;
        }
    }
}

void mouse_vga_stop() {
    mouse_vga_erase();
}

void mouse_vga_update() {
    mouse_vga_track();
    if (MouseMoved) {
        // Erasing comes first: if old and new places overlap, drawing first would save parts of
        // the old pointer.
        mouse_vga_erase();
        mouse_vga();
    }
}

void mouse_vga_goto(int16_t x, int16_t y) {
    // Doubled because tracking halves it again: x 100 goes to the driver as 200 and comes back as
    // 100.
    mouse_setpos((int16_t)(2 * x), y);
    mouse_vga_update();
}

int16_t mouse_vga_poll() {
    mouse_vga_update();
    // Only the change from up to down counts, so a button held over several polls pushes one key.
    // The key goes into the keyboard queue, and the caller reads it like a typed one.
    if ((MouseButtons & 1) && !(MousePrevButtons & 1)) {
        kbd_pushkey(MouseLeftKey);
        return 1;
    }
    if ((MouseButtons & 2) && !(MousePrevButtons & 2)) {
        kbd_pushkey(MouseRightKey);
        return 1;
    }
    return kbd_hit();
}

void mouse_vga_left_key(uint16_t key) {
    MouseLeftKey = key;
}

// Drops the save buffer without freeing it, so this belongs together with a reset of the heap.
void mouse_reset() {
    MouseTried = MousePresent = MouseExitRegistered = 0;
    MouseX = MouseY = MousePrevX = MousePrevY = MouseDrawnX = MouseDrawnY = mouse_vga_x = mouse_vga_y = 0;
    MouseButtons = MousePrevButtons = MouseMoved = 0;
    mouse_vga_savebuf = nullptr;
    mouse_vga_image = nullptr;
    MouseLeftKey = KEY_ENTER;
    MouseRightKey = KEY_ESC;
}
