// A letter picker for the menus' typed fields (the hall of fame's name): a
// pad has no letters, so one button steps the character at the cursor.
//
//   first press  ──> 'a'
//   next presses ──> Backspace, then the next one: a .. z, space, a ..
//   any other key from the pad ──> the character stays, the next press starts a new one
#pragma once
#include <cstdint>
#include <vector>

#include "frontend/shared/console.h"

class PadLetters {
public:
    // The picker's button went down: the key taps it sends.
    void step(std::vector<InputEvent>& out);
    // Another key was sent: the character shown is taken.
    void accept() { at_ = -1; }
    // The character step() showed last ('a' .. 'z', ' '), 0 before any.
    char shown() const;

private:
    int at_ = -1;  // index into the picker's characters, -1 when none is being picked
};
