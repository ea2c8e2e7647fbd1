/*
 * Types letters with one button by sending key taps: each step deletes the character typed before
 * and types the next, with an index as the only state.
 */
#include "frontend/shared/pad_letters.h"

namespace {

// a .. z, then space: the set-1 keys in that order.
constexpr uint16_t kKeys[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31,
                              0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x39};
constexpr int kCount = sizeof kKeys / sizeof kKeys[0];
constexpr uint16_t kBackspace = 0x0E;

void tap(uint16_t key, std::vector<InputEvent>& out) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = key;
    e.down = true;
    out.push_back(e);
    e.down = false;
    out.push_back(e);
}

}  // namespace

void PadLetters::step(std::vector<InputEvent>& out) {
    if (at_ >= 0) tap(kBackspace, out);
    // From -1 this gives 0, the 'a'; from 26, the space, it wraps to 0.
    at_ = (at_ + 1) % kCount;
    tap(kKeys[at_], out);
}

char PadLetters::shown() const { return at_ < 0 ? 0 : at_ == kCount - 1 ? ' ' : static_cast<char>('a' + at_); }
