// Ctrl-C and Ctrl-Break taken over so that they only count presses.
#pragma once
#include <cstdint>

extern volatile uint8_t BreakCount;

void brk_install();
void brk_remove();
