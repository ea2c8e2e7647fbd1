// PNG files of pictures: 0xAARRGGBB pixels, written as 8-bit RGB (the alpha
// byte left out) or RGBA.
#pragma once
#include <cstdint>
#include <string>

struct PngFile {
    // Over an existing file, written aside and renamed so a reader never sees
    // half a picture; else never over another file.
    bool replace = true;
    // Marks the pixels' shape (a pHYs chunk) so that viewers that honour it
    // show the picture at 4:3, as the monitor did.
    bool shape_4_3 = false;
    // Keeps each pixel's alpha byte (0 clear .. 255 opaque).
    bool alpha = false;
};

// False with error set ("cannot write 'PATH': ...") when it fails; no file is
// left behind then.
bool png_write(const std::string& path, const uint32_t* pixels, int w, int h, PngFile how, std::string& error);
