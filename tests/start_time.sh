# The clock at power-on of every deterministic run (kFixedStartTimeS in
# platform/machine.h), for the shell and Python of the scenarios and the
# benchmarks; tests/start_time_test.cpp checks that the two agree.
export ZVK_START_TIME=1994-06-15T12:00:00
