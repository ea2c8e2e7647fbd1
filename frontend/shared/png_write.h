// Writes 8-bit RGB pixels as a PNG file: to a temporary name first, then
// renamed over path, so a failed write leaves no half file behind.
#pragma once
#include <cstdint>
#include <string>

bool png_write_rgb(const std::string& path, int width, int height, const uint8_t* rgb, std::string& error);
