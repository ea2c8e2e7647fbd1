// One game frame at full load: 150 present aliens (25 of each kind), 10
// walking humans, 10 beams, 30 shots and 50 stars. Every frame starts from
// the same snapshot of the world, and only the frame itself is timed: the
// updates in the frame loop's order and the copy to the screen, without the
// wait for the clock tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "game/control/game.h"
#include "game/world/kinds.h"
#include "platform/machine.h"

namespace {

struct Snapshot {
    ObjectRecord stars[StarMax], lasers[LaserMax], aliens[AlienMax], humans[HumanMax], shots[ShotMax],
        popups[PopupMax];
    Particle particles[ParticleMax];
    Blip blips[BlipMax];
    int16_t terrain_scroll, camera_x, ship_y;
    uint16_t alien_cursor, laser_color, noise_frames;
    int16_t laser_step;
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
}

void FullFrame(benchmark::State& state) {
    fillworld();
    static Snapshot snapshot;
    take(snapshot);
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
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

}  // namespace
