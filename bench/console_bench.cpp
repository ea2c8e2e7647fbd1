// The console's switch between the host and the game: one advance to the next
// service point on the title screen (the switch there and back, and about a
// millisecond of the title's machine work), against one advance of a whole tick.
#include <benchmark/benchmark.h>

#include "frontend/shared/console.h"

namespace {

Console& title_console() {
    static Console console;
    MachineConfig config;
    config.start_time_s = kFixedStartTimeS;
    config.echo_console = false;
    console.power_on(config);
    console.advance(console.tick_start_ns(40));  // the title is up
    return console;
}

void ConsoleAdvance(benchmark::State& state) {
    Console& console = title_console();
    const bool by_tick = state.range(0) != 0;
    for (auto _ : state) {
        const uint64_t until = by_tick ? console.tick_start_ns(console.tick() + 1) : console.now_ns() + 1;
        benchmark::DoNotOptimize(console.advance(until));
    }
    state.counters["machine_ms"] =
        benchmark::Counter(static_cast<double>(console.now_ns()) / 1e6, benchmark::Counter::kAvgIterations);
}
BENCHMARK(ConsoleAdvance)->Arg(0)->Arg(1)->ArgName("by_tick");

}  // namespace
