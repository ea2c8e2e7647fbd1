// The expanded-memory manager behind INT 67h (functions 40h-48h): version 4.0,
// a page frame at D000h of four 16 KiB pages, and 4 MiB of logical pages.
// Present when the machine configuration says so (MachineConfig::ems).
#pragma once
#include <cstdint>

struct PcRegs;

constexpr uint16_t kSegEmsFrame = 0xD000;

void ems_reset(bool present);            // power-on state; all handles free
void ems_set_version(uint8_t bcd);       // tests: a manager of another version
const uint8_t* ems_driver_segment();     // the driver's segment, nullptr when absent
void ems_int67(PcRegs& r);               // the manager's functions, as INT 67h reaches them
