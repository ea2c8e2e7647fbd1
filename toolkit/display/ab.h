// The one way out of the program: ab_exit with an AbortCode and its clues.
#pragma once
#include <cstdint>

// The AbortCodes the program ends with. The exit status is the code, but the
// orderly quit prints nothing and ends with status 0.
enum : uint16_t { AB_NO_MEM = 10, AB_QUIT = 20, AB_GENERIC = 105, AB_EMS = 130 };

extern const char* AbortClue;
extern const char* AbortClue2;
extern uint32_t AbortClueNumber;

void ab_reset();   // power-on state: no clues
[[noreturn]] void ab_exit(uint16_t code);
// Clears the text screen in the attribute (BIOS scroll of the whole window) and homes the
// cursor; the teletype keeps a cell's attribute, so later messages show in it.
void ab_clear_console(uint8_t attribute);
void ab_clue(const char* text);
