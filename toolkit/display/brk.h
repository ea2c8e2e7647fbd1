// Ctrl-C and Ctrl-Break taken over so that they only count presses.
#pragma once
#include <cstdint>

extern volatile uint8_t BreakCount;

void brk_reset();   // power-on state: not installed, no presses counted
void brk_install();
void brk_remove();
