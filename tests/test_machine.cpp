#include "tests/test_machine.h"

#include "platform/dos.h"

void start_test_machine(MachineConfig config) {
    if (config.start_time_s == 0) config.start_time_s = 771681600;  // 1994-06-15 12:00:00
    machine_start(config);
    dos_set_console_sink(stderr);
}
