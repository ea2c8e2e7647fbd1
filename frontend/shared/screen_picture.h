// What the monitor shows, as 0xFFRRGGBB pixels: 320 x 200 in mode 13h, the
// frame buffer through the DAC; 720 x 400 in text mode (textmode_render.h).
// The window draws these pictures and the shots and screenshots are these
// pictures, so the three never disagree.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/shared/textmode_render.h"

struct ScreenPicture {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
};

// rows: one flag a screen row; only the flagged rows are made again (out
// already holds the picture of the same colours). nullptr: all of them.
void screen_picture_graphics(const uint8_t* frame_buffer, const uint8_t* dac768, ScreenPicture& out,
                             const uint8_t* rows = nullptr);
void screen_picture_text(const uint8_t* cells, const uint8_t* dac768, TextCursor cursor, bool blink_on,
                         ScreenPicture& out);
// The machine's screen now (the mode, page 0, the DAC, the BIOS cursor), with
// blinking text in its visible half.
void screen_picture_machine(ScreenPicture& out);
