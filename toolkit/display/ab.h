// The one way out of the program: ab_exit with an AbortCode and its clues.
#pragma once
#include <cstdint>

extern const char* AbortClue;
extern const char* AbortClue2;
extern uint32_t AbortClueNumber;

void ab_reset();   // power-on state: no clues
[[noreturn]] void ab_exit(uint16_t code);
void ab_clue(const char* text);
