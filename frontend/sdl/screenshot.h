// PNG screenshots of the picture the window shows, at the screen's own size
// (320 x 200, or 720 x 400 in text mode), marked with the pixel shape the
// picture is shown at (a pHYs chunk), so viewers that honour it show 4:3.
#pragma once
#include <cstdint>
#include <string>

// The first free name "zarvok-NNN.png" in dir with NNN at least *number
// ("" when none is left); *number moves past it.
std::string screenshot_next_path(const std::string& dir, int* number);
// xrgb: w x h pixels 0x00RRGGBB.
bool screenshot_write(const std::string& path, const uint32_t* xrgb, int w, int h, std::string& error);
