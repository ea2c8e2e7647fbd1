// Test support: the whole program at its power-on state in this process, on a
// headless machine. The test binary's main does this before every test.
#pragma once
#include <vector>

#include "frontend/shared/input_script.h"
#include "platform/machine.h"

// Resets the program (zvk_reset) onto a headless machine with the default
// configuration (start time kFixedStartTimeS, console output to stderr).
void start_test_machine(MachineConfig config = MachineConfig{});

// A front end that only plays a script's input by the script player's rules,
// as the console does at its service points.
class ScriptFrontend final : public Frontend {
public:
    ScriptFrontend() = default;
    explicit ScriptFrontend(const std::vector<ScriptCommand>& script) {
        for (const ScriptCommand& c : script) player.add(c);
    }
    ScriptPlayer player;
    void service() override { player.service(machine_ticks_since_start(), script_in_tick_us()); }
};
