#include "frontend/sdl/fullscreen.h"

#include "frontend/sdl/link.h"
#include "frontend/sdl/window_system.h"

namespace {

constexpr uint64_t kSizeRecheckNs = 250'000'000;  // the window system's size asked for at least this often
constexpr uint64_t kFullscreenGraceNs = 400'000'000;

}  // namespace

void Fullscreen::start(SDL_Window* window, bool asked, bool x_events) {
    window_ = window;
    x_events_ = x_events;
    asked_ns_ = asked ? wall_ns() : 0;
}

void Fullscreen::toggle() {
    if (by_hand_) {
        by_hand_ = false;
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        asked_ns_ = 0;
    } else {
        const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
        if (!full) {
            real_window_origin(window_, &windowed_.x, &windowed_.y);
            real_window_size(window_, &windowed_.w, &windowed_.h);
        }
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        asked_ns_ = full ? 0 : wall_ns();
        if (full && windowed_.w > 0) {  // back where it was, whatever SDL kept of that
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
    }
    size_check_ = true;
}

// Asking the window system is a round trip to it, so it is asked only when the
// size may have changed: after its events about the window, while a
// fullscreen change settles, and now and then besides.
bool Fullscreen::check(int shown_w, int shown_h) {
    const uint64_t now = wall_ns();
    if (x_events_ && !size_check_ && !asked_ns_ && now - size_checked_ns_ < kSizeRecheckNs) return false;
    size_check_ = false;
    size_checked_ns_ = now;
    int w = 0, h = 0;
    real_window_size(window_, &w, &h);
    real_w_ = w;
    real_h_ = h;
    const bool resized = w != shown_w || h != shown_h;
    if (!asked_ns_ || wall_ns() - asked_ns_ < kFullscreenGraceNs) return resized;
    asked_ns_ = 0;
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &display) != 0) return resized;
    if (w >= display.w && h >= display.h) return resized;  // it did go fullscreen
    if (windowed_.w == 0) {
        windowed_.w = 320 * 3;
        windowed_.h = 240 * 3;
        windowed_.x = display.x + (display.w - windowed_.w) / 2;
        windowed_.y = display.y + (display.h - windowed_.h) / 2;
    }
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowSize(window_, display.w, display.h);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_RaiseWindow(window_);
    by_hand_ = true;
    return true;
}
