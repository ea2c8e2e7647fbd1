// The six alien kinds: their fixed values and sprites, and the movement and
// timer steps of the kinds other than the lander, which updatealiens calls
// from its shared frame skeleton.
#pragma once
#include <cstdint>

#include "game/world/world.h"

// Per kind: hit box, the anchor where particles meet and shots start, the
// particle grid, points and the colour of particles and blip.
struct AlienKind {
    int16_t width, height;
    int16_t anchorx, anchory;
    int16_t gridx, gridy;
    int16_t points;
    uint8_t colour;
};

// Indexed by type 1..6; entry 0 is unused.
extern const AlienKind AlienKinds[7];

extern const Sprite LanderSprite;
extern const Sprite RogueSprite;
extern const Sprite PodSprites[4];
extern const Sprite PodlingSprite;
extern const Sprite BomberSprites[8];
extern const Sprite HunterSprite;

// Ground row under a world x.
inline int16_t heightunder(int16_t x) {
    return TerrainTable[((x + TerrainScroll) & 1023) / 4];
}

// Movement (the new position from the stored one) and timers of each kind.
void moverogue(ObjectRecord* a, int16_t* nx, int16_t* ny);
void movepod(ObjectRecord* a, int16_t* nx, int16_t* ny);
void movepodling(ObjectRecord* a, int16_t* nx, int16_t* ny);
void movebomber(ObjectRecord* a, int16_t* nx, int16_t* ny);
void movehunter(ObjectRecord* a, int16_t* nx, int16_t* ny);
// Lander and rogue share the shot countdown.
void shottimer(ObjectRecord* a);
void podtimers(ObjectRecord* a);
void podlingtimers(ObjectRecord* a);
void bombertimers(ObjectRecord* a);
void huntertimers(ObjectRecord* a);
