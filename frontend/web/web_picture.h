// The picture in the page. The machine's screen becomes RGBA pixels at its
// own size (screen_picture.h: 320 x 200, or 720 x 400 in text mode); the page
// repeats them by the shared geometry's integer prescale and then lets the
// browser scale that smoothly into the 4:3 rectangle, so it looks as sharp
// as the desktop's window.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/shared/picture_geometry.h"
#include "frontend/shared/screen_picture.h"

class WebPicture {
public:
    // The page's picture area in device pixels.
    void layout(int area_w, int area_h);
    // Presents the screen when it (or the layout, or a blink phase) changed.
    void update(double now_ms);
    // The screen pixel (320 x 200) under a point of the area.
    void pointer(double px, double py, int* x320, int* y200) const;

private:
    void present(uint8_t mode);

    int area_w_ = 640, area_h_ = 480;
    bool layout_changed_ = true;
    PictureRect rect_{};
    uint32_t serial_ = 0xFFFFFFFF;
    uint8_t mode_ = 0xFF;
    int blink_phase_ = -1;
    std::vector<uint8_t> shown_;     // the screen memory last presented
    ScreenPicture picture_;
    std::vector<uint32_t> rgba_;
};
