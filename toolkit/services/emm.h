// Expanded memory through the manager's interrupt 67h, every call checked:
// a broken rule ends the program with AbortCode 130 and a clue.
#pragma once
#include <cstdint>

constexpr uint16_t EmmPageBytes = 16384;

extern uint8_t EmmInitialized;  // emm_initialize has run
extern uint8_t EmmDriver;       // a manager was found
extern uint8_t EmmVersion;      // as the manager reports it, BCD (40h is 4.0)
extern uint16_t EmmPageFrame;   // segment of the page frame; physical page p at p * 4000h
extern uint8_t EmmStatus;       // the manager's last status (AH)
// Per handle 0..127: bit 0 allocated by this program, bit 1 permanent.
extern uint8_t EmmHandles[128];

void emm_reset();   // power-on state: not initialised, no handles taken
void emm_initialize();
bool emm_usable();
int16_t emm_alloc(uint16_t pages);  // handle, or -1
void emm_map(int16_t handle, uint16_t physical_page, uint16_t logical_page);
uint8_t emm_free(int16_t handle);  // the manager's status
void emm_save_map(int16_t handle);
void emm_restore_map(int16_t handle);
