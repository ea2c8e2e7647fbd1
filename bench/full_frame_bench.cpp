// One game frame at full load: 150 present aliens (25 of each kind), 1,000
// live particles, 10 walking humans, 10 beams, 30 shots, 50 stars and 10
// score labels. Every frame starts from the same snapshot of the world, and
// only the frame itself is timed: the updates in the frame loop's order and
// the copy to the screen, without the wait for the clock tick. The step
// benchmarks time one update each, from the same snapshot.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "game/control/game.h"
#include "game/world/kinds.h"
#include "platform/machine.h"
#include "platform/timer.h"

namespace {

struct Snapshot {
    ObjectRecord stars[StarMax], lasers[LaserMax], aliens[AlienMax], humans[HumanMax], shots[ShotMax],
        popups[PopupMax];
    Particle particles[ParticleMax];
    Blip blips[BlipMax];
    int16_t terrain_scroll, camera_x, ship_y;
    uint16_t alien_cursor, laser_color, noise_frames;
    int16_t laser_step;
    uint16_t particle_cursor, particle_room;
};

void take(Snapshot& s) {
    std::memcpy(s.stars, StarTable, sizeof s.stars);
    std::memcpy(s.lasers, LaserTable, sizeof s.lasers);
    std::memcpy(s.aliens, AlienTable, sizeof s.aliens);
    std::memcpy(s.humans, HumanTable, sizeof s.humans);
    std::memcpy(s.shots, ShotTable, sizeof s.shots);
    std::memcpy(s.popups, PopupTable, sizeof s.popups);
    std::memcpy(s.particles, ParticleTable, sizeof s.particles);
    std::memcpy(s.blips, BlipTable, sizeof s.blips);
    s.terrain_scroll = TerrainScroll;
    s.camera_x = CameraX;
    s.ship_y = ShipY;
    s.alien_cursor = AlienCursor;
    s.laser_color = LaserColor;
    s.laser_step = LaserColorStep;
    s.noise_frames = NoiseFrames;
    s.particle_cursor = ParticleCursor;
    s.particle_room = ParticleRoom;
}

void restore(const Snapshot& s) {
    std::memcpy(StarTable, s.stars, sizeof s.stars);
    std::memcpy(LaserTable, s.lasers, sizeof s.lasers);
    std::memcpy(AlienTable, s.aliens, sizeof s.aliens);
    std::memcpy(HumanTable, s.humans, sizeof s.humans);
    std::memcpy(ShotTable, s.shots, sizeof s.shots);
    std::memcpy(PopupTable, s.popups, sizeof s.popups);
    std::memcpy(ParticleTable, s.particles, sizeof s.particles);
    std::memcpy(BlipTable, s.blips, sizeof s.blips);
    TerrainScroll = s.terrain_scroll;
    CameraX = s.camera_x;
    ShipY = s.ship_y;
    AlienCursor = s.alien_cursor;
    LaserColor = s.laser_color;
    LaserColorStep = s.laser_step;
    NoiseFrames = s.noise_frames;
    ParticleCursor = s.particle_cursor;
    ParticleRoom = s.particle_room;
    ShipSpeed = 4;
    ShipDying = 0;
    ShipGone = 0;
    BombBlast = 0;
    FlashColor = 0;
    HumanCount = 10;
    PlanetTimer = 0;
}

// A game in wave 2 with the world filled to the brim.
void fillworld() {
    MachineConfig config;
    config.start_time_s = 771681600;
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
}

void prepare(Snapshot& snapshot) {
    fillworld();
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
