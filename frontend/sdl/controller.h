// The first game controller or joystick as the PC's game port.
//
//   window thread: SDL's joystick and controller events ──> Controller
//     left stick (outside the dead zone) or D-pad ──> stick position 0..100
//     A or X ──> button 1 (fire), B or Y ──> button 2 (smart bomb)
//     plugged in ──> opened (the first one only); pulled out ──> the next one, or none
//   ──> InputEvent (Stick, StickButton, StickGone) on the Link
//   a game controller's buttons and left stick ──> PadMapper (the pad layout) ──> Key
//     (the machine says on the Link whether the game reads keys through the BIOS)
//     in the menus North is a letter picker (pad_letters.h) for typed fields
//   machine thread: console_apply ──> the game port and the keyboard
#pragma once
#include <SDL.h>

#include <vector>

#include "frontend/shared/pad_layout.h"
#include "frontend/shared/pad_letters.h"
#include "frontend/sdl/link.h"

// The standard layout with the player's "BUTTON KEY" lines over it (bad ones were refused when read).
PadLayout controller_layout(const std::vector<std::string>& lines);

class Controller {
    Link* link_;
    int dead_zone_percent_;

public:
    Controller(Link* link, int dead_zone_percent, const PadLayout& layout = controller_layout({}))
        : link_(link), dead_zone_percent_(dead_zone_percent), mapper_(layout) {}
    // True when the event was one of the controller's (and it has been taken).
    bool handle(const SDL_Event& e);
    void close();
    bool connected() const { return pad_ || joy_; }

private:
    void open(int index);
    void lost();
    void post_position();
    void post_button(int button, bool down);
    void post_keys();

    PadMapper mapper_;
    PadLetters letters_;
    uint32_t buttons_ = 0;       // PadButton bits of the buttons held (the D-pad's too)
    bool north_picking_ = false; // North held as the letter picker
    std::vector<InputEvent> keys_;

    SDL_GameController* pad_ = nullptr;
    SDL_Joystick* joy_ = nullptr;
    SDL_JoystickID id_ = -1;
    int raw_x_ = 0, raw_y_ = 0;
    bool left_ = false, right_ = false, up_ = false, down_ = false;
    int posted_x_ = -1, posted_y_ = -1;
};
