// I/O ports. Each access spends kPortCostNs of machine time.
// 20h PIC, 42h/43h PIT, 60h keyboard, 61h system control, 201h game port,
// and the UARTs at the bases listed in the BIOS data area.
#pragma once
#include <cstdint>

uint8_t pc_inp(uint16_t port);
void pc_outp(uint16_t port, uint8_t value);
