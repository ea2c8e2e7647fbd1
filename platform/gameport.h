// Game port 201h. Writing starts the one-shots; each axis bit then reads 1 for
// a number of reads proportional to the stick's deflection. Buttons read in
// bits 4 and 5, 0 while pressed. With no stick the axis bits never drop.
#pragma once
#include <cstdint>

void gameport_reset();
void gameport_set_stick(bool present, int x_percent, int y_percent);   // 0..100
void gameport_set_button(int button, bool down);                        // 1 or 2
uint8_t gameport_read();
void gameport_write();
// Reads an axis bit stays 1 at a deflection of p percent.
uint32_t gameport_reads_for(int percent);
