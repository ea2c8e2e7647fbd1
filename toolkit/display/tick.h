// The frame tick wait, its idle hook, and the global sound switch.
#pragma once
#include <cstdint>

extern uint16_t LastTick;
// Run at every poll of the tick wait; true while it has work (it must then be
// run at every poll), false when it did nothing and will do nothing until the
// program runs again.
extern bool (*IdleHook)();
extern uint16_t SoundEnabled;

void tick_reset();   // power-on state: no tick seen, no idle hook, sound on
uint16_t tick_wait();
void tick_wait_n(uint16_t n);
void sound_init();
void sound_toggle();
