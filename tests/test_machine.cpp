#include "tests/test_machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/control/game.h"
#include "platform/dos.h"

void start_test_machine(MachineConfig config) {
    if (config.start_time_s == 0) config.start_time_s = kFixedStartTimeS;
    zvk_reset(config);
    dos_set_console_sink(stderr);
}

extern char** environ;

namespace {

// The environment is the program's input: each test gets the one the binary started with.
std::vector<std::string> g_start_environment;

void restore_environment() {
    clearenv();
    for (const std::string& entry : g_start_environment) {
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
}

// Every test starts from the power-on state, whatever ran before it in this process.
class PowerOnEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        restore_environment();
        start_test_machine();
    }
};

}  // namespace

int main(int argc, char** argv) {
    for (char** e = environ; *e; ++e) g_start_environment.emplace_back(*e);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PowerOnEachTest);
    return RUN_ALL_TESTS();
}
