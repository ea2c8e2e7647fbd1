// The window's own icon (_NET_WM_ICON on X11), drawn as the installed icons are.
#pragma once
#include <SDL.h>

void window_icon_set(SDL_Window* window);
