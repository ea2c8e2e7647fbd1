#include "frontend/sdl/window_icon.h"

#include <vector>

#include "frontend/shared/icon_picture.h"

namespace {

// One size is all SDL 2 passes on; the window system scales it for its uses.
constexpr int kIconSize = 64;

}  // namespace

void window_icon_set(SDL_Window* window) {
    std::vector<uint32_t> pixels = icon_picture(kIconSize);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kIconSize, kIconSize, 32, kIconSize * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;   // a window without an icon still plays
    SDL_SetWindowIcon(window, icon);   // copies the pixels
    SDL_FreeSurface(icon);
}
