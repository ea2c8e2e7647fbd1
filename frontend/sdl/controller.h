// The first game controller or joystick as the PC's game port.
//
//   window thread: SDL's joystick and controller events ──> Controller
//     left stick (outside the dead zone) or D-pad ──> stick position 0..100
//     A or X ──> button 1 (fire), B or Y ──> button 2 (smart bomb)
//     plugged in ──> opened (the first one only); pulled out ──> the next one, or none
//   ──> InputEvent (Stick, StickButton, StickGone) on the Link
//   machine thread: console_apply ──> the game port
#pragma once
#include <SDL.h>

#include "frontend/sdl/link.h"

class Controller {
public:
    Controller(Link* link, int dead_zone_percent) : link_(link), dead_zone_percent_(dead_zone_percent) {}
    // True when the event was one of the controller's (and it has been taken).
    bool handle(const SDL_Event& e);
    void close();
    bool connected() const { return pad_ || joy_; }

private:
    void open(int index);
    void lost();
    void post_position();
    void post_button(int button, bool down);

    Link* link_;
    int dead_zone_percent_;
    SDL_GameController* pad_ = nullptr;
    SDL_Joystick* joy_ = nullptr;
    SDL_JoystickID id_ = -1;
    int raw_x_ = 0, raw_y_ = 0;
    bool left_ = false, right_ = false, up_ = false, down_ = false;
    int posted_x_ = -1, posted_y_ = -1;
};
