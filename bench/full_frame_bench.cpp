// One game frame at full load: 150 present aliens (25 of each kind), 1,000
// live particles, 10 walking humans, 10 beams, 30 shots, 50 stars and 10
// score labels. Every frame starts from the same snapshot of the world, and
// only the frame itself is timed: the updates in the frame loop's order and
// the copy to the screen, without the wait for the clock tick. The step
// benchmarks time one update each, from the same snapshot.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game/control/game.h"
#include "game/world/kinds.h"
#include "platform/machine.h"
#include "platform/timer.h"

namespace {

// A stretch of memory that a frame changes.
struct Region {
    void* where;
    size_t size;
};
template <class T>
Region region(T* where, size_t count = 1) {
    return {where, count * sizeof(T)};
}

// Everything the frame changes: the object tables and the scalar state of
// the ship, the scroll, the aliens, the beams, the sound and the particles.
// The tables live on the game's heap, so the list is made once they exist.
std::vector<Region> Regions;

void listregions() {
    Regions = {
        region(StarTable, StarMax), region(LaserTable, LaserMax), region(AlienTable, AlienMax),
        region(HumanTable, HumanMax), region(ShotTable, ShotMax), region(PopupTable, PopupMax),
        region(ParticleTable, ParticleMax), region(BlipTable, BlipMax),
        region(&TerrainScroll), region(&CameraX), region(&ShipY), region(&ShipSpeed), region(&ShipDying),
        region(&ShipGone), region(&BombBlast), region(&FlashColor), region(&HumanCount), region(&PlanetTimer),
        region(&AlienCursor), region(&LaserColor), region(&LaserColorStep), region(&NoiseFrames),
        region(&ParticleCursor), region(&ParticleRoom),
    };
}

// The regions' bytes one after another.
using Snapshot = std::vector<uint8_t>;

void take(Snapshot& s) {
    s.clear();
    for (const Region& r : Regions) {
        const uint8_t* bytes = static_cast<const uint8_t*>(r.where);
        s.insert(s.end(), bytes, bytes + r.size);
    }
}

void restore(const Snapshot& s) {
    size_t at = 0;
    for (const Region& r : Regions) {
        std::memcpy(r.where, s.data() + at, r.size);
        at += r.size;
    }
}

// A game in wave 2 with the world filled to the brim.
void fillworld() {
    MachineConfig config;
    config.start_time_s = kFixedStartTimeS;
    config.echo_console = false;
    zvk_reset(config);
    speaker_set_recording(false);  // as in a headless run without a WAV file
    initonce();
    setupscreen();
    initgame();
    startgame();
    Wave = 2;
    WaveRow = WaveTable[1];
    maketerrain();
    refillhumans();
    scatterstars();

    for (int16_t i = 0; i < AlienMax; i++) {
        ObjectRecord* a = &AlienTable[i];
        *a = ObjectRecord{};
        a->flag = 1;
        a->type = (uint8_t)(1 + i % 6);
        a->x = (int16_t)(i * 1024 / AlienMax);  // about a sixth of them in view
        a->y = (int16_t)(10 + i % 90);
        a->dx = (int16_t)(i % 2 ? 3 : -3);
        a->dy = 1;
        a->phase = 1;
        a->timer = (int16_t)(1 + i % 40);
        a->count = (int16_t)(1 + i % 30);
        a->blip = newblip(AlienKinds[a->type].colour);
    }
    for (int16_t i = 0; i < LaserMax; i++) {
        ObjectRecord* b = &LaserTable[i];
        *b = ObjectRecord{};
        b->flag = 1;
        b->x = (int16_t)(ShipX + 40 + 20 * i);
        b->y = (int16_t)(10 + 11 * i);
        b->dx = (int16_t)(24 + 2 * i);
        b->count = (int16_t)(24 + 16 * i);
    }
    for (int16_t i = 0; i < ShotMax; i++)
        fireshot((int16_t)(CameraX + 10 * i), (int16_t)(4 * i), (int16_t)(i % 4 ? bullet : mine));
    // Every particle slot live, most of them in view, and long-lived enough
    // that none dies in the frame.
    for (int16_t i = 0; i < ParticleMax; i++) {
        Particle& p = ParticleTable[i];
        p.life = (uint8_t)(20 + i % 30);
        p.x = (int16_t)((CameraX + (i * 7) % 360 - 20) & 1023);
        p.y = (int16_t)((i * 13) % 140 - 6);
        p.dx = (int16_t)(i % 7 - 3);
        p.dy = (int16_t)(i % 5 - 2);
        p.colour = (uint8_t)(32 + i % 16);
    }
    for (int16_t i = 0; i < PopupMax; i++)
        newpopup((int16_t)(CameraX + 30 * i), (int16_t)(20 + 9 * i), (int16_t)(i % 2));
    ShipSpeed = 4;   // flying right
}

void prepare(Snapshot& snapshot) {
    fillworld();
    listregions();
    take(snapshot);
}

// Times one step of the frame, from the snapshot, on a cleared playfield.
template <void (*Step)()>
void FrameStep(benchmark::State& state) {
    static Snapshot snapshot;
    prepare(snapshot);
    for (auto _ : state) {
        restore(snapshot);
        clearbuffer(0);
        auto start = std::chrono::steady_clock::now();
        Step();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
#define STEP_BENCHMARK(name, step)                      \
    BENCHMARK(FrameStep<step>)                          \
        ->Name(name)                                    \
        ->UseManualTime()                               \
        ->Unit(benchmark::kMicrosecond)                 \
        ->Repetitions(5)                                \
        ->ReportAggregatesOnly(true)

STEP_BENCHMARK("Step/aliens", updatealiens);
STEP_BENCHMARK("Step/particles", updateparticles);
STEP_BENCHMARK("Step/lasers", updatelasers);
STEP_BENCHMARK("Step/shots", updateshots);
STEP_BENCHMARK("Step/showbuffer", showbuffer);
STEP_BENCHMARK("Step/status", drawstatus);

void FullFrame(benchmark::State& state) {
    static Snapshot snapshot;
    prepare(snapshot);
    for (auto _ : state) {
        restore(snapshot);
        auto start = std::chrono::steady_clock::now();
        updateframe();
        showbuffer();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(FullFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
