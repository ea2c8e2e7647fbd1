// From the window's events to what goes on the Link for the machine: keys by
// their place on the keyboard (frontend/shared/keymap_table.h) or by a
// binding, the pointer through the letterbox, the mouse buttons. The front
// end's own keys (Alt+Enter, F12, Shift+F12) are handed back to the window instead.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "frontend/shared/frontend_options.h"
#include "frontend/shared/picture_geometry.h"
#include "frontend/sdl/link.h"

enum class KeyAction {
    None,
    Sent,        // a key went down to the machine
    Fullscreen,  // Alt+Enter
    Screenshot,  // F12
    Clip,        // Shift+F12
};

class InputMap {
public:
    InputMap(Link* link, const std::vector<KeyBinding>& bindings);
    KeyAction key(const SDL_KeyboardEvent& k);
    // Text from the host's keyboard layout: while the game reads keys through
    // the BIOS its printable characters go as typed ones (their keys were held back).
    void text(const char* utf8);
    // The pointer at (px, py) of the drawable the picture r is laid out in:
    // hides the host's cursor over the picture, sends the screen pixel under it.
    void pointer(const PictureRect& r, double px, double py);
    static bool takes_button(int sdl_button) { return sdl_button == SDL_BUTTON_LEFT || sdl_button == SDL_BUTTON_RIGHT; }
    void button(int sdl_button, bool down);
    // A key the window took for itself: its release goes nowhere.
    void swallow(int usage) {
        if (usage > 0 && usage < SDL_NUM_SCANCODES) swallowed_[usage] = true;
    }
    // The focus went elsewhere: every held key is let go, here and in the machine.
    void release_all();

private:
    Link* link_;
    int bound_[SDL_NUM_SCANCODES] = {};       // a binding's set-1 key (0 none), -1 the key's own place
    uint16_t sent_[SDL_NUM_SCANCODES] = {};   // set-1 key sent for a held key
    bool swallowed_[SDL_NUM_SCANCODES] = {};  // front-end keys: their release goes nowhere
    int pointer_x_ = -1, pointer_y_ = -1;
    bool cursor_hidden_ = false;
    bool text_follows_ = false;               // the last key pressed was held back for its text
};
