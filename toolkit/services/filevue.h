// A scrollable viewer for a text file on the 80 x 25 text screen.
#pragma once
#include <cstdint>

// The loaded file: one heap copy per line, without its line end.
extern char** fv_textstrs;
extern int16_t fv_lines;    // entries in fv_textstrs
extern int16_t fv_longest;  // longest line, in characters

// Power-on state: nothing loaded (the lines went with the heap's reset).
void filevue_reset();

// Each operation may be null for its default.
void filevue(const char* file_name, int16_t width, int16_t height, uint16_t (*read_key)(),
             int16_t (*key_ready)(), void (*put_text)(const char*), void (*place_cursor)(int16_t, int16_t),
             void (*start_hook)(), void (*wait_start_hook)(), void (*wait_hook)());
void filevue_screen(const char* file_name);
void filevue_load(const char* file_name);
void filevue_puts(const char* text);
void filevue_gotoxy(int16_t column, int16_t row);
