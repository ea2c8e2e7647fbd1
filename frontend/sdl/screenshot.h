// F12 screenshots: PNGs of the picture the window shows, at the screen's own
// size (320 x 200, or 720 x 400 in text mode), marked with the pixel shape the
// picture is shown at, so viewers that honour it show 4:3; or with
// `screenshot = window` the picture as the window shows it.
#pragma once
#include <string>

#include "frontend/shared/picture_geometry.h"
#include "frontend/shared/png_write.h"
#include "frontend/shared/screen_picture.h"

constexpr PngFile kScreenshotFile{false, true};  // never over another file

// The first free name "zarvok-NNN.png" in dir with NNN at least *number
// ("" when none is left); *number moves past it.
std::string screenshot_next_path(const std::string& dir, int* number);

// What the window showed last, as the window thread keeps it: the screen's
// picture and, with the CRT look, that picture softened; the picture's place
// in the window.
struct ShownPicture {
    const ScreenPicture* picture = nullptr;
    const uint32_t* softened = nullptr;  // CRT only, picture's size
    PictureRect rect;
};

// The next free screenshot in the screenshot folder, of the screen's own
// picture or (as_shown) of it scaled to the window's rectangle with the CRT
// look (without the borders and the paused sign). Says where it went on
// stdout, or what went wrong on stderr.
void screenshot_save(const ShownPicture& shown, bool as_shown, int* number);
