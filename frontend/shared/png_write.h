// PNG files of pictures (0xFFRRGGBB pixels, written as 8-bit RGB).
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
};

// False with error set ("cannot write 'PATH': ...") when it fails; no file is
// left behind then.
bool png_write(const std::string& path, const uint32_t* pixels, int w, int h, PngFile how, std::string& error);
