// I/O ports. Each access spends kPortCostNs of machine time.
// 20h PIC, 42h/43h PIT, 60h keyboard, 61h system control, 201h game port,
// and the UARTs of the COM ports that exist (kComBase). Others read FFh.
#pragma once
#include <cstdint>

uint8_t pc_inp(uint16_t port);
void pc_outp(uint16_t port, uint8_t value);
