// How the host's keys and sticks map onto the PC's keyboard and game port.
//
// Keys are found by their physical position: the USB HID keyboard usage
// (SDL's scancodes use the same numbers), so a key sends the set-1 code of
// the key in that place on a 102-key PC keyboard, whatever the host layout.
#pragma once
#include <cstdint>

// USB HID keyboard usages the table covers: 0 .. kKeymapUsages - 1.
constexpr int kKeymapUsages = 232;
constexpr int kUsagePause = 72;

// The set-1 key (kKeyExtended | code for the grey keys) at a usage, or 0 for a
// key the PC keyboard lacks. Pause sends Break (E0h 46h) with Ctrl held, as
// Ctrl+Pause does; plain Pause sends an E1h sequence that the PC's keyboard
// link here cannot carry, so it sends nothing.
uint16_t keymap_set1_key(int usage, bool ctrl_held);

// A stick axis (-32768 .. 32767) as the game port's percent (0 left/up ..
// 100 right/down). Within dead_zone_percent of the centre it reads 50; the
// rest of the travel is spread over the whole range, so a full push still
// reaches 0 or 100.
int keymap_axis_percent(int axis_value, int dead_zone_percent);
