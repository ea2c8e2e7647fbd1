// Test support: a fresh headless machine in this process.
#pragma once
#include "platform/machine.h"

// Starts a headless machine with the default configuration (start time
// 1994-06-15 12:00:00, echo of console output to stderr).
void start_test_machine(MachineConfig config = MachineConfig{});
