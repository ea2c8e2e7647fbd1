// F12 screenshots: PNGs of the picture the window shows, at the screen's own
// size (320 x 200, or 720 x 400 in text mode), marked with the pixel shape the
// picture is shown at, so viewers that honour it show 4:3.
#pragma once
#include <string>

#include "frontend/shared/png_write.h"

constexpr PngFile kScreenshotFile{false, true};  // never over another file

// The first free name "zarvok-NNN.png" in dir with NNN at least *number
// ("" when none is left); *number moves past it.
std::string screenshot_next_path(const std::string& dir, int* number);
