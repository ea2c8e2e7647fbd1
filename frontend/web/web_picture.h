// The picture in the page. The console's frame becomes RGBA pixels at the
// screen's own size (screen_picture.h: 320 x 200, or 720 x 400 in text mode);
// the page repeats them by the shared geometry's integer prescale and then
// lets the browser scale that smoothly into the 4:3 rectangle, so it looks as
// sharp as the desktop's window. Only the band of rows that changed goes to
// the page, and nothing when no row did.
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/shared/console.h"
#include "frontend/shared/picture_geometry.h"
#include "frontend/shared/screen_picture.h"

class WebPicture {
public:
    // The page's picture area in device pixels.
    void layout(int area_w, int area_h);
    // Presents frame: the rows it says changed (changed: take_frame gave a new
    // one), or all of it when the layout or a text blink phase moved.
    void update(const ConsoleFrame& frame, bool changed, double now_ms);
    // The screen pixel (320 x 200) under a point of the area.
    void pointer(double px, double py, int* x320, int* y200) const;

private:
    int area_w_ = 640, area_h_ = 480;
    bool layout_changed_ = true;
    bool shown_ = false;
    PictureRect rect_{};
    int blink_phase_ = -1;
    ScreenPicture picture_;
    std::vector<uint32_t> rgba_;
};
