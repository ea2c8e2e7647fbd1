// Alt+Enter and --fullscreen: SDL's desktop fullscreen, and when the window
// manager (or the lack of one) does not carry that out within 400 ms, a
// borderless window over the whole display instead. Also keeps the window's
// size as the window system has it, which the picture is laid out for.
#pragma once
#include <SDL.h>

#include <cstdint>

class Fullscreen {
public:
    // asked: the window was opened fullscreen. x_events: the window system's
    // events about the window reach us, so its size need not be asked often.
    void start(SDL_Window* window, bool asked, bool x_events);
    void toggle();
    // The window's size may have changed (an event about it).
    void size_may_change() { size_check_ = true; }
    // Asks the window system for the window's size when it may have changed,
    // and carries a fullscreen request out by hand when nothing else did.
    // True when the picture must be laid out again: the size differs from
    // shown_w x shown_h, the one it was last drawn for,
    // or the window became a borderless one over the display.
    bool check(int shown_w, int shown_h);
    // A fullscreen change is settling: check often.
    bool settling() const { return asked_ns_ != 0; }
    int real_w() const { return real_w_; }
    int real_h() const { return real_h_; }

private:
    SDL_Window* window_ = nullptr;
    bool x_events_ = false;
    bool size_check_ = true;         // the window system may have a new size for the window
    uint64_t size_checked_ns_ = 0;
    int real_w_ = 0, real_h_ = 0;    // the window's size as the window system last said
    uint64_t asked_ns_ = 0;          // when a fullscreen change was asked for (0: settled)
    bool by_hand_ = false;           // fullscreen as a borderless window over the display
    SDL_Rect windowed_{0, 0, 0, 0};  // where the window was before that
};
