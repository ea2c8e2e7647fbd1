// The program's icon: the game's own right-facing ship in the game's palette,
// on a black rounded square, as it flies over space. The installed icons
// (dist/make_icons.cpp) and the window's own are drawn by this one function.
#pragma once
#include <cstdint>
#include <vector>

// size x size pixels, 0xAARRGGBB, row by row: each the mean of its samples,
// its opacity their share inside the square.
std::vector<uint32_t> icon_picture(int size);
