// One empty frame of the game: clear the playfield, copy it to the screen, and
// the tick bookkeeping (one BIOS tick read, as each poll of the tick wait makes);
// and the whole wait for a tick.
#include <benchmark/benchmark.h>

#include "game/control/game.h"
#include "game/world/world.h"
#include "platform/cpu.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "toolkit/display/tick.h"

namespace {

void EmptyFrame(benchmark::State& state) {
    MachineConfig config;
    config.start_time_s = kFixedStartTimeS;
    zvk_reset(config);
    auto* block = static_cast<uint8_t*>(dos_farcalloc(1, PlayBlockSize));
    PlayBuffer = block + PlayGuard;
    uint16_t colour = 0;
    for (auto _ : state) {
        clearbuffer(static_cast<int16_t>(colour++ & 1));
        showbuffer();
        PcRegs r;
        r.ah = 0;
        pc_int86(0x1A, r);
        benchmark::DoNotOptimize(r.dx);
    }
    dos_farfree(block);
}
BENCHMARK(EmptyFrame);

}  // namespace

namespace {

// The frame's wait for the next clock tick: some 3,600 polls of the BIOS tick
// count, each with a turn of the idle hook (the explosion crackle, silent here).
void TickWait(benchmark::State& state) {
    MachineConfig config;
    config.start_time_s = kFixedStartTimeS;
    config.echo_console = false;
    machine_start(config);
    IdleHook = noisetick;
    NoiseFrames = 0;
    tick_wait();
    for (auto _ : state) benchmark::DoNotOptimize(tick_wait());
    IdleHook = nullptr;
}
BENCHMARK(TickWait)->Unit(benchmark::kMicrosecond);

}  // namespace
