// DOS and C run-time services of the emulated PC. Each call that DOS would
// serve (environment, console, key input, printer, clock, directories, files)
// spends kDosCostNs of machine time, and kIdleCostNs per turn while it waits;
// the speaker calls spend their port accesses; the generator, the drive, the
// exit list and the sinks spend nothing.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Power-on state: console sink from the configuration, no pending key, break
// checking on, generator seed 1, drive C:, printer closed, exit list empty.
void dos_reset();

// Environment: the host process's when the host grants it (so a test can set
// it before the code reads it), else the PC's own table from the configuration.
const char* dos_getenv(const char* name);
int dos_putenv(const char* name, const char* value);   // value nullptr removes it
std::vector<std::string> dos_environment();            // every "NAME=value", for a child program

// Console output: the BIOS teletype into the text screen (cursor, CR, LF,
// BS, BEL, scrolling) and, when the configuration asks, the host's stdout.
void dos_putc(int c);
void dos_puts(const char* s);                          // no newline added
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dos_flush_stdout();
// Where the host copy of console output goes (tests redirect it).
void dos_set_console_sink(FILE* sink);
// The BIOS teletype alone (INT 10h AH=0Eh); in mode 13h it draws nothing.
void bios_teletype(uint8_t c);

// Console input through the BIOS key buffer.
int dos_getch();        // waits; returns the character, or 0/224 then the scan code on the next call
int dos_kbhit();        // non-zero when a character waits

// The speaker through PIT channel 2: sound(hz) and nosound().
void dos_sound(uint16_t hz);
void dos_nosound();

// Printer stream (a print command when configured, else a text file).
void dos_prn_putc(int c);
void dos_prn_write(const char* s);
void dos_prn_flush();

// For the BIOS and DOS services of INT 10h and 21h (cpu.cpp): the break flag
// (INT 21h 33h) and the text window scroll (INT 10h 06h up, 07h down).
uint8_t dos_break_flag();
void dos_set_break_flag(uint8_t on);
void bios_video_scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
                       uint8_t right);

// Calendar and time of day from the machine clock.
struct DosDateTime { int year, month, day, hour, minute, second, hundredths; };
DosDateTime dos_now();
int64_t dos_time();     // seconds since 1970 in local time, like time()

// Current drive (0 = A) and directory ("\"-free host path).
int dos_getdrive();
void dos_setdrive(int drive);
bool dos_getcwd(char* buf, int size);
int dos_chdir(const char* path);                       // 0 on success
// A path as the host opens it: a relative one against the PC's own directory
// when the process's is not the PC's.
std::string dos_host_path(const char* path);

// Program start by name, never through a shell string: replaces the program
// (returns only on failure, and at once where the host starts no programs).
int dos_execvp(const char* program, char* const argv[]);

// A temporary file, created exclusively with mode 0600 in the host's
// temporary directory; its path is written to name (at least 256 bytes).
FILE* dos_tmpfile_create(char* name, int size);
int dos_remove(const char* path);

// The run-time library's one pseudo-random generator: values 0..32767.
int dos_rand();
// The next n values of dos_rand, in order, into out.
void dos_rand_n(int16_t* out, int n);
void dos_srand(uint32_t seed);

// Exit list and the program's end: the process's, or the host's end handler.
void dos_atexit(void (*fn)());
[[noreturn]] void dos_exit(int status);
// The host's ending work for DOS's devices (the printer), at the program's end.
void dos_stop();
