/*
 * Turns SDL's joystick and controller events into InputEvents on the Link, for one device at a
 * time. handle() checks that an event belongs to the open device, updates the raw axes, direction
 * flags and button mask, and then calls the post functions, which work from that stored state. A
 * game controller feeds both the stick position and the mapped keys; a plain joystick feeds only
 * the position and two buttons. When the device in use is removed, the state is reset and the
 * remaining devices are tried in index order.
 */
#include "frontend/sdl/controller.h"

#include "frontend/shared/keymap_table.h"
#include "platform/gameport.h"

namespace {

// The enum's value is the bit number, the same numbering handle() uses when it shifts by
// pad_button_of()'s result, so the two must stay in step.
constexpr uint32_t bit(PadButton b) { return 1u << static_cast<int>(b); }

// SDL's buttons as the layout's.
int pad_button_of(int sdl_button) {
    switch (sdl_button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return static_cast<int>(PadButton::Up);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return static_cast<int>(PadButton::Down);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return static_cast<int>(PadButton::Left);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return static_cast<int>(PadButton::Right);
        case SDL_CONTROLLER_BUTTON_A: return static_cast<int>(PadButton::South);
        case SDL_CONTROLLER_BUTTON_B: return static_cast<int>(PadButton::East);
        case SDL_CONTROLLER_BUTTON_X: return static_cast<int>(PadButton::West);
        case SDL_CONTROLLER_BUTTON_Y: return static_cast<int>(PadButton::North);
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return static_cast<int>(PadButton::L);
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return static_cast<int>(PadButton::R);
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return static_cast<int>(PadButton::L3);
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return static_cast<int>(PadButton::R3);
        case SDL_CONTROLLER_BUTTON_START: return static_cast<int>(PadButton::Start);
        case SDL_CONTROLLER_BUTTON_BACK: return static_cast<int>(PadButton::Back);
        // Buttons with no place in the layout give -1, which the caller must test before shifting
        // by it.
        default: return -1;
    }
}

}  // namespace

PadLayout controller_layout(const std::vector<std::string>& lines) {
    PadLayout layout;
    // The standard layout goes in first, so that the player's lines are parsed over it.
    pad_layout_named("standard", layout);
    std::string text;
    // Each entry becomes its own "pad = ..." line, so an entry "X Y" is parsed as "pad = X Y".
    for (const std::string& line : lines) text += "pad = " + line + "\n";
    std::vector<std::string> errors;
    pad_layout_parse(text, layout, errors);
    return layout;
}

bool Controller::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_JOYDEVICEADDED:
            // For an added device SDL gives a device index here, but for a removed one an instance
            // id, which is why only the removal is compared with id_.
            open(e.jdevice.which);
            return true;
        case SDL_JOYDEVICEREMOVED:
            if (e.jdevice.which == id_) lost();
            return true;
        case SDL_CONTROLLERAXISMOTION:
            // Another device's events are still reported as taken, but change nothing.
            if (!pad_ || e.caxis.which != id_) return true;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) raw_x_ = e.caxis.value;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) raw_y_ = e.caxis.value;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
                const uint32_t b = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? bit(PadButton::L2) : bit(PadButton::R2);
                // A trigger counts as a button from about half its travel: 16384 sets the bit,
                // 16383 clears it.
                buttons_ = e.caxis.value >= 16384 ? buttons_ | b : buttons_ & ~b;
            }
            post_position();
            post_keys();
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (!pad_ || e.cbutton.which != id_) return true;
            const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            // The D-pad goes into this mask as well as the direction flags below, so it can both
            // move the stick and press keys.
            if (const int b = pad_button_of(e.cbutton.button); b >= 0)
                buttons_ = down ? buttons_ | (1u << b) : buttons_ & ~(1u << b);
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
            post_keys();
            return true;
        }
        case SDL_JOYAXISMOTION:
            // SDL also sends joystick events for a device opened as a game controller; requiring
            // joy_ keeps that input from being handled twice.
            if (!joy_ || e.jaxis.which != id_) return true;
            if (e.jaxis.axis == 0) raw_x_ = e.jaxis.value;
            if (e.jaxis.axis == 1) raw_y_ = e.jaxis.value;
            post_position();
            return true;
        case SDL_JOYHATMOTION:
            if (!joy_ || e.jhat.which != id_ || e.jhat.hat != 0) return true;
            // The hat value is a bit mask of what is held now: a diagonal sets two flags, and
            // centred clears all four.
            left_ = e.jhat.value & SDL_HAT_LEFT;
            right_ = e.jhat.value & SDL_HAT_RIGHT;
            up_ = e.jhat.value & SDL_HAT_UP;
            down_ = e.jhat.value & SDL_HAT_DOWN;
            post_position();
            return true;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // Only buttons 0 and 1 pass, and they become the port's buttons 1 and 2.
            if (!joy_ || e.jbutton.which != id_ || e.jbutton.button > 1) return true;
            post_button(e.jbutton.button + 1, e.type == SDL_JOYBUTTONDOWN);
            return true;
        default: return false;
    }
}

void Controller::close() {
    // keys_ still holds the last batch posted, so it is emptied before the mapper's releases are
    // collected; otherwise old events would be posted again.
    keys_.clear();
    mapper_.release(keys_);
    for (const InputEvent& k : keys_) link_->post(k);
    buttons_ = 0;
    north_picking_ = false;
    letters_.accept();
    if (pad_) SDL_GameControllerClose(pad_);
    if (joy_) SDL_JoystickClose(joy_);
    pad_ = nullptr;
    joy_ = nullptr;
    id_ = -1;
}

void Controller::open(int index) {
    // A device already in use is kept. If opening fails below, both handles stay null and a later
    // device can still be taken.
    if (pad_ || joy_) return;
    if (SDL_IsGameController(index)) {
        pad_ = SDL_GameControllerOpen(index);
        if (!pad_) return;
        id_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad_));
        // The axes are read at once because SDL reports only changes, and a stick already held
        // over would otherwise go unseen until it moved.
        raw_x_ = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX);
        raw_y_ = SDL_GameControllerGetAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY);
    } else {
        joy_ = SDL_JoystickOpen(index);
        if (!joy_) return;
        id_ = SDL_JoystickInstanceID(joy_);
        // A missing axis reads as 0, the centre.
        raw_x_ = SDL_JoystickNumAxes(joy_) > 0 ? SDL_JoystickGetAxis(joy_, 0) : 0;
        raw_y_ = SDL_JoystickNumAxes(joy_) > 1 ? SDL_JoystickGetAxis(joy_, 1) : 0;
    }
    left_ = right_ = up_ = down_ = false;
    buttons_ = 0;
    north_picking_ = false;
    // No position in 0..100 equals -1, so the call below posts even if the new stick rests where
    // the last one did.
    posted_x_ = posted_y_ = -1;
    post_position();
}

// The one in use went away: the game port loses its stick, or takes the next one.
void Controller::lost() {
    // Closing first clears the handles, without which open() would refuse the next device.
    // StickGone is posted before the loop so that it precedes the replacement's first position.
    close();
    InputEvent e;
    e.kind = InputEvent::Kind::StickGone;
    link_->post(e);
    for (int i = 0; i < SDL_NumJoysticks() && !connected(); ++i) open(i);
}

void Controller::post_position() {
    // The D-pad overrides the stick, and left wins over right: with left_ set, x is 0 whatever
    // raw_x_ holds. On release the stick's last raw value applies again.
    const int x = left_ ? 0 : right_ ? 100 : keymap_axis_percent(raw_x_, dead_zone_percent_);
    const int y = up_ ? 0 : down_ ? 100 : keymap_axis_percent(raw_y_, dead_zone_percent_);
    // Axis events come in far greater numbers than the percentage changes, so an unchanged
    // position is not posted again.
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

// The layout's keys for what is held now. In the menus North picks letters
// instead; every other key the pad sends takes the picked one.
void Controller::post_keys() {
    if (!pad_) return;
    // Read once, so that the picking, the mask and the mapper's mode agree throughout this pass.
    const bool bios = link_->bios_keys;
    const uint32_t north = bit(PadButton::North);
    uint32_t held = buttons_ | pad_stick_bits(raw_x_, raw_y_);
    const bool picking = bios && (held & north);
    keys_.clear();
    // Steps only as picking starts: if North stays held over two calls, the first steps and the
    // second does not.
    if (picking && !north_picking_) letters_.step(keys_);
    north_picking_ = picking;
    // While the picker owns North, the mapper must not see it, or its layout key would be sent
    // too.
    if (bios) held &= ~north;
    // Marks where the mapper's events start, so the picker's own key presses do not accept the
    // letter. If step() added two events, the loop below starts at index 2.
    const size_t from = keys_.size();
    mapper_.update(held, !bios, keys_);
    for (size_t i = from; i < keys_.size(); ++i)
        if (keys_[i].down) letters_.accept();
    for (const InputEvent& k : keys_) link_->post(k);
}
