// What the X window system says about the windows, where SDL's own record can
// be wrong or late: their real size and place, and whether they still exist.
// Without X (another video driver) SDL's record is all there is.
#pragma once
#include <SDL.h>

// The window's size as the window system has it. SDL's own idea can be
// wrong for a while (or for good) after a fullscreen request that the window
// manager, or the lack of one, did not carry out.
void real_window_size(SDL_Window* w, int* width, int* height);
// The window's top left corner on the screen (SDL's record of it can miss a
// move made from outside).
void real_window_origin(SDL_Window* w, int* x, int* y);

// A window destroyed from outside (not closed through the window manager)
// leaves X requests failing on it; Xlib's default answer is to end the
// program. From here on those failures count as the window's end. True when
// the window system's events about the windows reach SDL's event queue.
bool watch_x_windows(SDL_Window* main, SDL_Window* mono);
// An SDL_SYSWMEVENT: notes a window destroyed. True when the main window's
// size or place may have changed.
bool x_window_event(const SDL_Event& e);
bool x_main_gone();
bool x_mono_gone();
