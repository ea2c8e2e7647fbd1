/*
 * Turns SDL key, text, pointer and button events into InputEvents posted on the Link, or hands a
 * front-end action back to the caller. A key press is either claimed for the front end, held back
 * for its text event, or sent as a set-1 key. Per-key state written on the press decides what the
 * release does, so presses and releases must both come through here. Text is accepted only after a
 * press that was held back.
 */
#include "frontend/sdl/input_map.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "frontend/shared/keymap_table.h"

// The keyboard table speaks USB usages; SDL's scancodes are the same numbers.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_F12 == 69 &&
              SDL_SCANCODE_PAUSE == kUsagePause && SDL_SCANCODE_KP_PERIOD == 99 &&
              SDL_SCANCODE_NONUSBACKSLASH == 100 && SDL_SCANCODE_LCTRL == 224 && SDL_SCANCODE_RALT == 230);

InputMap::InputMap(Link* link, const std::vector<KeyBinding>& bindings) : link_(link) {
    std::fill(std::begin(bound_), std::end(bound_), -1);
    // A binding to key 0 stays distinct from the -1 default: it silences the key instead of
    // falling back to its own place. If a usage is bound twice, the later binding wins.
    for (const KeyBinding& b : bindings)
        if (b.usage > 0 && b.usage < SDL_NUM_SCANCODES) bound_[b.usage] = b.key;
}

KeyAction InputMap::key(const SDL_KeyboardEvent& k) {
    if (k.repeat) return KeyAction::None;  // the emulated keyboard repeats held keys itself
    const int usage = k.keysym.scancode;
    if (usage <= 0 || usage >= SDL_NUM_SCANCODES) return KeyAction::None;
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    if (k.type == SDL_KEYDOWN) {
        const bool alt = k.keysym.mod & KMOD_ALT;
        if (alt && (usage == SDL_SCANCODE_RETURN || usage == SDL_SCANCODE_KP_ENTER)) {
            swallowed_[usage] = true;
            return KeyAction::Fullscreen;
        }
        if (usage == SDL_SCANCODE_F12) {
            swallowed_[usage] = true;
            return k.keysym.mod & KMOD_SHIFT ? KeyAction::Clip : KeyAction::Screenshot;
        }
        // In the menus a key that makes a character is left to SDL's text
        // event, so the character follows the label; bindings are for play.
        const SDL_Keycode sym = k.keysym.sym;
        // SDL sets SDLK_SCANCODE_MASK on keys without a character, such as arrows, so those go as
        // keys; so does Enter, whose sym 13 is below 0x20.
        text_follows_ = link_->bios_keys && !(k.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) &&
                        ((sym >= 0x20 && sym < 0x7F) || (sym >= 0xA0 && !(sym & SDLK_SCANCODE_MASK)));
        if (text_follows_) return KeyAction::None;
        const uint16_t code = bound_[usage] >= 0 ? static_cast<uint16_t>(bound_[usage])
                                                 : keymap_set1_key(usage, k.keysym.mod & KMOD_CTRL);
        if (!code) return KeyAction::None;
        // The release sends this stored code, so letting go of Ctrl first cannot make the key-up
        // differ from the key-down.
        sent_[usage] = code;
        e.key = code;
        e.down = true;
        link_->post(e);
        return KeyAction::Sent;
    }
    if (swallowed_[usage]) {
        swallowed_[usage] = false;
        return KeyAction::None;
    }
    // Nothing was sent for this press, or release_all already let it go.
    if (!sent_[usage]) return KeyAction::None;
    e.key = sent_[usage];
    e.down = false;
    sent_[usage] = 0;
    link_->post(e);
    return KeyAction::None;
}

void InputMap::text(const char* utf8) {
    // Only the text of a key held back: a key that went as itself (the keypad's) sends no more.
    if (!link_->bios_keys || !text_follows_) return;
    for (const char* c = utf8; *c; ++c) {
        // Bytes of a multi-byte UTF-8 character fail this test whether char is signed (negative)
        // or unsigned (0x80 and up).
        if (*c < 0x20 || *c >= 0x7F) continue;  // the PC's typed characters are ASCII
        InputEvent e;
        e.kind = InputEvent::Kind::Key;
        e.key = kLinkTypedKey;
        e.a = *c;
        link_->post(e);
    }
}

void InputMap::pointer(const PictureRect& r, double px, double py) {
    const bool inside = px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
    if (inside != cursor_hidden_) {
        SDL_ShowCursor(inside ? SDL_DISABLE : SDL_ENABLE);
        cursor_hidden_ = inside;
    }
    int x = 0, y = 0;
    picture_pointer(r, px, py, &x, &y);
    if (x == pointer_x_ && y == pointer_y_) return;
    pointer_x_ = x;
    pointer_y_ = y;
    InputEvent e;
    e.kind = InputEvent::Kind::MouseMove;
    e.a = x;
    e.b = y;
    link_->post(e);
}

void InputMap::button(int sdl_button, bool down) {
    InputEvent e;
    e.kind = InputEvent::Kind::MouseButton;
    // Every button but the left becomes 1, so callers filter with takes_button first.
    e.a = sdl_button == SDL_BUTTON_LEFT ? 0 : 1;
    e.down = down;
    link_->post(e);
}

void InputMap::release_all() {
    std::memset(sent_, 0, sizeof sent_);
    std::memset(swallowed_, 0, sizeof swallowed_);
    InputEvent e;
    e.kind = InputEvent::Kind::ReleaseAll;
    link_->post(e);
}
