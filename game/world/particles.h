// Particles: two-pixel sparks of explosions and of materialising aliens.
#pragma once
#include <cstdint>

#pragma pack(push, 1)
struct Particle {
    uint8_t life;      // frames left; 0 = slot free
    int16_t x;
    int16_t y;
    int16_t dx;
    int16_t dy;
    uint8_t colour;
};
#pragma pack(pop)
static_assert(sizeof(Particle) == 10, "Particle is 10 bytes");

constexpr int16_t ParticleMax = 1000;
extern Particle* ParticleTable;
extern uint16_t ParticleCursor;   // slot taken last
extern uint16_t ParticleRoom;     // 1 while a free slot may exist

// Power-on state: no table (it went with the heap's reset).
void particlesreset();
// Allocates ParticleTable once; ends the program when the heap is short.
void initparticles();
// Empties the table: every life 0, ParticleRoom 1.
void clearparticles();
void newparticle(int16_t x, int16_t y, int16_t dx, int16_t dy, uint8_t colour, uint8_t life);
void burst(int16_t x, int16_t y, int16_t nx, int16_t ny, uint8_t colour, uint8_t life, int16_t speed);
void converge(int16_t x, int16_t y, int16_t nx, int16_t ny, uint8_t colour, uint8_t life, int16_t speed);
void updateparticles();
