// The characters of code page 437, the PC's own, as Unicode.
#pragma once
#include <cstdint>

// The character each code shows on the screen: the control codes 01h..1Fh and
// 7Fh as the VGA draws them (smileys, arrows, a house), 00h as a blank.
extern const uint16_t kCp437Unicode[256];
