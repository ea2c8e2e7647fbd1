#include "frontend/sdl/controller.h"

#include "frontend/shared/keymap_table.h"
#include "platform/gameport.h"

bool Controller::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_JOYDEVICEADDED:
            open(e.jdevice.which);
            return true;
        case SDL_JOYDEVICEREMOVED:
            if (e.jdevice.which == id_) lost();
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (!pad_ || e.caxis.which != id_) return true;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) raw_x_ = e.caxis.value;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) raw_y_ = e.caxis.value;
            post_position();
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (!pad_ || e.cbutton.which != id_) return true;
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT: left_ = down; post_position(); break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: right_ = down; post_position(); break;
                case SDL_CONTROLLER_BUTTON_DPAD_UP: up_ = down; post_position(); break;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN: down_ = down; post_position(); break;
                case SDL_CONTROLLER_BUTTON_A:
                case SDL_CONTROLLER_BUTTON_X: post_button(1, down); break;
                case SDL_CONTROLLER_BUTTON_B:
                case SDL_CONTROLLER_BUTTON_Y: post_button(2, down); break;
                default: break;
            }
            return true;
        }
        case SDL_JOYAXISMOTION:
            if (!joy_ || e.jaxis.which != id_) return true;
            if (e.jaxis.axis == 0) raw_x_ = e.jaxis.value;
            if (e.jaxis.axis == 1) raw_y_ = e.jaxis.value;
            post_position();
            return true;
        case SDL_JOYHATMOTION:
            if (!joy_ || e.jhat.which != id_ || e.jhat.hat != 0) return true;
            left_ = e.jhat.value & SDL_HAT_LEFT;
            right_ = e.jhat.value & SDL_HAT_RIGHT;
            up_ = e.jhat.value & SDL_HAT_UP;
            down_ = e.jhat.value & SDL_HAT_DOWN;
            post_position();
            return true;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (!joy_ || e.jbutton.which != id_ || e.jbutton.button > 1) return true;
            post_button(e.jbutton.button + 1, e.type == SDL_JOYBUTTONDOWN);
            return true;
        default: return false;
    }
}

void Controller::close() {
    if (pad_) SDL_GameControllerClose(pad_);
    if (joy_) SDL_JoystickClose(joy_);
    pad_ = nullptr;
    joy_ = nullptr;
    id_ = -1;
}

void Controller::open(int index) {
    if (pad_ || joy_) return;
    if (SDL_IsGameController(index)) {
        pad_ = SDL_GameControllerOpen(index);
        if (!pad_) return;
        id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
        raw_x_ = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX);
        raw_y_ = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY);
    } else {
        joy_ = SDL_JoystickOpen(index);
        if (!joy_) return;
        id_ = SDL_JoystickInstanceID(joy_);
        raw_x_ = SDL_JoystickNumAxes(joy_) > 0 ? SDL_JoystickGetAxis(joy_, 0) : 0;
        raw_y_ = SDL_JoystickNumAxes(joy_) > 1 ? SDL_JoystickGetAxis(joy_, 1) : 0;
    }
    left_ = right_ = up_ = down_ = false;
    posted_x_ = posted_y_ = -1;
    post_position();
}

// The one in use went away: the game port loses its stick, or takes the next one.
void Controller::lost() {
    close();
    InputEvent e;
    e.kind = InputEvent::Kind::StickGone;
    link_->post(e);
    for (int i = 0; i < SDL_NumJoysticks() && !connected(); ++i) open(i);
}

void Controller::post_position() {
    const int x = left_ ? 0 : right_ ? 100 : keymap_axis_percent(raw_x_, dead_zone_percent_);
    const int y = up_ ? 0 : down_ ? 100 : keymap_axis_percent(raw_y_, dead_zone_percent_);
    if (x == posted_x_ && y == posted_y_) return;
    posted_x_ = x;
    posted_y_ = y;
    InputEvent e;
    e.kind = InputEvent::Kind::Stick;
    e.a = x;
    e.b = y;
    link_->post(e);
}

void Controller::post_button(int button, bool down) {
    InputEvent e;
    e.kind = InputEvent::Kind::StickButton;
    e.a = button;
    e.down = down;
    link_->post(e);
}
