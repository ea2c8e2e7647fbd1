// Particles: two-pixel sparks flying in straight lines, for explosions
// (outward bursts) and materialising aliens (grids converging on a point).

#include "game/control/game.h"
#include "game/world/world.h"
#include "platform/heap.h"
#include "toolkit/display/ab.h"

Particle* ParticleTable;
uint16_t ParticleCursor;
uint16_t ParticleRoom;

void initparticles() {
    ParticleTable = static_cast<Particle*>(dos_farcalloc(ParticleMax, sizeof(Particle)));
    if (ParticleTable == nullptr) ab_exit(AB_NO_MEM);
}

void clearparticles() {
    for (int16_t i = 0; i < ParticleMax; i++) ParticleTable[i].life = 0;
    ParticleRoom = 1;
}

void newparticle(int16_t x, int16_t y, int16_t dx, int16_t dy, uint8_t colour, uint8_t life) {
    if (ParticleRoom == 0) return;
    // The search goes on from the slot taken last.
    for (int16_t tries = 0; tries < ParticleMax; tries++) {
        ParticleCursor++;
        if (ParticleCursor >= (uint16_t)ParticleMax) ParticleCursor = 0;
        Particle& p = ParticleTable[ParticleCursor];
        if (p.life == 0) {
            p.x = x;
            p.y = y;
            p.dx = dx;
            p.dy = dy;
            p.colour = colour;
            p.life = life;
            return;
        }
    }
    ParticleRoom = 0;   // no further search until an update finds room
}

void burst(int16_t x, int16_t y, int16_t nx, int16_t ny, uint8_t colour, uint8_t life, int16_t speed) {
    for (int16_t i = 0; i < nx; i++)
        for (int16_t j = 0; j < ny; j++)
            newparticle(x, y, (int16_t)(speed * (2 * i - nx + 1)), (int16_t)(speed * (2 * j - ny + 1)), colour, life);
}

void converge(int16_t x, int16_t y, int16_t nx, int16_t ny, uint8_t colour, uint8_t life, int16_t speed) {
    for (int16_t i = 0; i < nx; i++)
        for (int16_t j = 0; j < ny; j++) {
            int16_t dx = (int16_t)(speed * (2 * i - nx + 1));
            int16_t dy = (int16_t)(speed * (2 * j - ny + 1));
            newparticle((int16_t)(x + life * dx), (int16_t)(y + life * dy), (int16_t)-dx, (int16_t)-dy, colour, life);
        }
}

void updateparticles() {
    int16_t alive = 0;
    // The two pixels of a spark go straight to its playfield row, clipped
    // here rather than in plotpixel; slot order keeps the overlaps as they were.
    // The spark is moved before its pixels are stored, so that no pixel store
    // makes the compiler read the table again.
    Particle* const table = ParticleTable;
    uint8_t* const buffer = PlayBuffer;
    const int16_t camera = CameraX;
    const int16_t speed = ShipSpeed;
    for (int16_t i = 0; i < ParticleMax; i++) {
        Particle& p = table[i];
        const uint8_t life = p.life;
        if (life == 0) continue;
        alive++;
        const int16_t x = (int16_t)((p.x + p.dx - speed) & 1023);
        const int16_t y = (int16_t)(p.y + p.dy);
        const uint8_t colour = p.colour;
        p.x = x;
        p.y = y;
        p.life = (uint8_t)(life - 1);
        if ((uint16_t)y >= (uint16_t)PlayHeight) continue;
        uint8_t* row = buffer + y * PlayWidth;
        const uint16_t column = (uint16_t)(x - camera);
        const uint16_t next = (uint16_t)(column + 1);
        if (column < (uint16_t)PlayWidth) row[column] = colour;
        if (next < (uint16_t)PlayWidth) row[next] = colour;
    }
    ParticleRoom = alive < ParticleMax ? 1 : 0;
}

void particlesreset() {
    ParticleTable = nullptr;
    ParticleCursor = 0;
    ParticleRoom = 0;
}
