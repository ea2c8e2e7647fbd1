// Test support: the whole program at its power-on state in this process, on a
// headless machine. The test binary's main does this before every test.
#pragma once
#include "platform/machine.h"

// Resets the program (zvk_reset) onto a headless machine with the default
// configuration (start time kFixedStartTimeS, console output to stderr).
void start_test_machine(MachineConfig config = MachineConfig{});
