// A DOS command prompt from inside the program, and back to the same picture.
#pragma once
#include <cstdint>

// The user's own PROMPT (or "$p$g"), taken on the first call of the run.
extern char ShellUserPrompt[81];

// Power-on state: the user's prompt not yet taken.
void shell_reset();

// options: bit set (1 keep screen, 2 leave the speaker, 4 leave the keyboard
// handler, 8 stay in text mode, 16 vgapal_apply after, 32 keep palette,
// 64 drive and directory not kept); prompt null for the default reminder;
// completion null or called last. Returns the interpreter's status, -1 when
// it could not be started.
int16_t shell_to_dos(uint16_t options, const char* prompt, void (*completion)());
