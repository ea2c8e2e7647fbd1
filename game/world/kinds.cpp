// Rogues, pods, podlings, bombers and hunters: their movement and timers, run
// inside updatealiens, the kind table and sprites of all six kinds, and the
// swarm of podlings a destroyed pod releases.
#include "game/world/kinds.h"

#include <cstdlib>

#include "game/control/game.h"

// Box width and height, anchor, particle grid, points, colour.
const AlienKind AlienKinds[7] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {10, 9, 5, 4, 5, 4, 150, 2},     // lander
    {10, 9, 5, 4, 5, 4, 150, 5},     // rogue
    {9, 9, 4, 4, 5, 4, 1000, 14},    // pod
    {7, 5, 3, 2, 4, 3, 150, 12},     // podling
    {9, 9, 4, 4, 5, 4, 250, 9},      // bomber
    {19, 6, 9, 3, 5, 4, 200, 10},    // hunter
};

static const uint8_t LanderPixels[90] = {
     0,  0,  0, 10, 10, 10, 10,  0,  0,  0,  // ...AAAA...
     0, 10, 10, 10,  2,  2, 10, 10, 10,  0,  // .AAABBAAA.
    10,  2,  2, 10,  2,  2, 10,  2,  2, 10,  // ABBABBABBA
     0, 10, 10, 10,  2,  2, 10, 10, 10,  0,  // .AAABBAAA.
     0,  0, 10, 10,  2,  2, 10, 10,  0,  0,  // ..AABBAA..
     0,  0,  0, 10, 10, 10, 10,  0,  0,  0,  // ...AAAA...
     0, 10, 10, 10, 10, 10, 10, 10, 10,  0,  // .AAAAAAAA.
    10, 10,  0,  0, 10, 10,  0,  0, 10, 10,  // AA..AA..AA
    10,  0,  0,  0, 10, 10,  0,  0,  0, 10,  // A...AA...A
};
static const uint8_t RoguePixels[90] = {
     0,  0,  0, 13, 13, 13, 13,  0,  0,  0,  // ...AAAA...
     0, 13, 13, 13, 10, 10, 13, 13, 13,  0,  // .AAABBAAA.
    13, 10, 10, 13, 10, 10, 13, 10, 10, 13,  // ABBABBABBA
     0, 13, 13, 13, 10, 10, 13, 13, 13,  0,  // .AAABBAAA.
     0,  0, 13, 13, 10, 10, 13, 13,  0,  0,  // ..AABBAA..
     0,  0,  0, 13, 13, 13, 13,  0,  0,  0,  // ...AAAA...
     0, 13, 13, 13, 13, 13, 13, 13, 13,  0,  // .AAAAAAAA.
    13, 13,  0,  0, 13, 13,  0,  0, 13, 13,  // AA..AA..AA
    13,  0,  0,  0, 13, 13,  0,  0,  0, 13,  // A...AA...A
};
static const uint8_t PodPixels0[81] = {
     0,  0,  0,  0, 14,  0,  0,  0,  0,  // ....A....
     0,  0,  0,  0, 14,  0,  0,  0,  0,  // ....A....
     0,  0,  0, 14, 14, 14,  0,  0,  0,  // ...AAA...
     0,  0, 14, 14, 14, 14, 14,  0,  0,  // ..AAAAA..
    14, 14, 14, 14, 14, 14, 14, 14, 14,  // AAAAAAAAA
     0,  0, 14, 14, 14, 14, 14,  0,  0,  // ..AAAAA..
     0,  0,  0, 14, 14, 14,  0,  0,  0,  // ...AAA...
     0,  0,  0,  0, 14,  0,  0,  0,  0,  // ....A....
     0,  0,  0,  0, 14,  0,  0,  0,  0,  // ....A....
};
static const uint8_t PodPixels1[81] = {
     0,  0,  0,  0, 14,  0,  0,  0,  0,  // ....A....
     0,  0,  0, 14, 14, 14,  0,  0,  0,  // ...AAA...
     0,  0, 14, 14, 14, 14, 14,  0,  0,  // ..AAAAA..
     0, 14, 14, 14, 14, 14, 14, 14,  0,  // .AAAAAAA.
    14, 14, 14, 14,  0, 14, 14, 14, 14,  // AAAA.AAAA
     0, 14, 14, 14, 14, 14, 14, 14,  0,  // .AAAAAAA.
     0,  0, 14, 14, 14, 14, 14,  0,  0,  // ..AAAAA..
     0,  0,  0, 14, 14, 14,  0,  0,  0,  // ...AAA...
     0,  0,  0,  0, 14,  0,  0,  0,  0,  // ....A....
};
static const uint8_t PodPixels2[81] = {
     0,  0,  0, 14, 14, 14,  0,  0,  0,  // ...AAA...
     0,  0, 14, 14, 14, 14, 14,  0,  0,  // ..AAAAA..
     0, 14, 14, 14, 14, 14, 14, 14,  0,  // .AAAAAAA.
    14, 14, 14, 14,  0, 14, 14, 14, 14,  // AAAA.AAAA
    14, 14, 14,  0,  0,  0, 14, 14, 14,  // AAA...AAA
    14, 14, 14, 14,  0, 14, 14, 14, 14,  // AAAA.AAAA
     0, 14, 14, 14, 14, 14, 14, 14,  0,  // .AAAAAAA.
     0,  0, 14, 14, 14, 14, 14,  0,  0,  // ..AAAAA..
     0,  0,  0, 14, 14, 14,  0,  0,  0,  // ...AAA...
};
static const uint8_t PodPixels3[81] = {
     0,  0,  0,  0, 14,  0,  0,  0,  0,  // ....A....
     0,  0,  0, 14, 14, 14,  0,  0,  0,  // ...AAA...
     0,  0, 14, 14, 14, 14, 14,  0,  0,  // ..AAAAA..
     0, 14, 14, 14, 14, 14, 14, 14,  0,  // .AAAAAAA.
    14, 14, 14, 14,  0, 14, 14, 14, 14,  // AAAA.AAAA
     0, 14, 14, 14, 14, 14, 14, 14,  0,  // .AAAAAAA.
     0,  0, 14, 14, 14, 14, 14,  0,  0,  // ..AAAAA..
     0,  0,  0, 14, 14, 14,  0,  0,  0,  // ...AAA...
     0,  0,  0,  0, 14,  0,  0,  0,  0,  // ....A....
};
static const uint8_t PodlingPixels[35] = {
     0,  0, 12, 12, 12,  0,  0,  // ..AAA..
     0, 12, 12, 12, 12, 12,  0,  // .AAAAA.
    14, 14, 14, 14, 14, 14, 14,  // BBBBBBB
    12, 12, 12, 12, 12, 12, 12,  // AAAAAAA
     0, 12, 12, 12, 12, 12,  0,  // .AAAAA.
};
static const uint8_t BomberPixels0[81] = {
     9,  9,  9,  9,  9,  9,  9,  0,  0,  // AAAAAAA..
     9,  0,  0,  0,  0,  0,  9,  0,  0,  // A.....A..
     9,  0,  5,  5,  5,  5,  9,  5,  5,  // A.BBBBABB
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  9,  9,  9,  9,  9,  9,  0,  5,  // AAAAAAA.B
     0,  0,  5,  0,  0,  0,  0,  0,  5,  // ..B.....B
     0,  0,  5,  5,  5,  5,  5,  5,  5,  // ..BBBBBBB
};
static const uint8_t BomberPixels1[81] = {
     0,  9,  9,  9,  9,  9,  9,  9,  0,  // .AAAAAAA.
     0,  9,  0,  0,  0,  0,  0,  9,  0,  // .A.....A.
     0,  9,  5,  5,  5,  5,  5,  9,  0,  // .ABBBBBA.
     0,  9,  0,  0,  0,  0,  0,  9,  0,  // .A.....A.
     0,  9,  0,  0,  0,  0,  0,  9,  0,  // .A.....A.
     0,  9,  0,  0,  0,  0,  0,  9,  0,  // .A.....A.
     0,  9,  9,  9,  9,  9,  9,  9,  0,  // .AAAAAAA.
     0,  5,  0,  0,  0,  0,  0,  5,  0,  // .B.....B.
     0,  5,  5,  5,  5,  5,  5,  5,  0,  // .BBBBBBB.
};
static const uint8_t BomberPixels2[81] = {
     0,  0,  9,  9,  9,  9,  9,  9,  9,  // ..AAAAAAA
     0,  0,  9,  0,  0,  0,  0,  0,  9,  // ..A.....A
     5,  5,  9,  5,  5,  5,  5,  0,  9,  // BBABBBB.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  9,  9,  9,  9,  9,  9,  // B.AAAAAAA
     5,  0,  0,  0,  0,  0,  5,  0,  0,  // B.....B..
     5,  5,  5,  5,  5,  5,  5,  0,  0,  // BBBBBBB..
};
static const uint8_t BomberPixels3[81] = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  // .........
     5,  5,  9,  9,  9,  9,  9,  9,  9,  // BBAAAAAAA
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  5,  9,  9,  9,  9,  9,  9,  9,  // BBAAAAAAA
     0,  0,  0,  0,  0,  0,  0,  0,  0,  // .........
};
static const uint8_t BomberPixels4[81] = {
     5,  5,  5,  5,  5,  5,  5,  0,  0,  // BBBBBBB..
     5,  0,  0,  0,  0,  0,  5,  0,  0,  // B.....B..
     5,  0,  9,  9,  9,  9,  9,  9,  9,  // B.AAAAAAA
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  0,  9,  0,  0,  0,  5,  0,  9,  // B.A...B.A
     5,  5,  9,  5,  5,  5,  5,  0,  9,  // BBABBBB.A
     0,  0,  9,  0,  0,  0,  0,  0,  9,  // ..A.....A
     0,  0,  9,  9,  9,  9,  9,  9,  9,  // ..AAAAAAA
};
static const uint8_t BomberPixels5[81] = {
     0,  5,  5,  5,  5,  5,  5,  5,  0,  // .BBBBBBB.
     0,  5,  0,  0,  0,  0,  0,  5,  0,  // .B.....B.
     0,  9,  9,  9,  9,  9,  9,  9,  0,  // .AAAAAAA.
     0,  9,  0,  0,  0,  0,  0,  9,  0,  // .A.....A.
     0,  9,  0,  0,  0,  0,  0,  9,  0,  // .A.....A.
     0,  9,  0,  0,  0,  0,  0,  9,  0,  // .A.....A.
     0,  9,  5,  5,  5,  5,  5,  9,  0,  // .ABBBBBA.
     0,  9,  0,  0,  0,  0,  0,  9,  0,  // .A.....A.
     0,  9,  9,  9,  9,  9,  9,  9,  0,  // .AAAAAAA.
};
static const uint8_t BomberPixels6[81] = {
     0,  0,  5,  5,  5,  5,  5,  5,  5,  // ..BBBBBBB
     0,  0,  5,  0,  0,  0,  0,  0,  5,  // ..B.....B
     9,  9,  9,  9,  9,  9,  9,  0,  5,  // AAAAAAA.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  5,  5,  5,  9,  5,  5,  // A.BBBBABB
     9,  0,  0,  0,  0,  0,  9,  0,  0,  // A.....A..
     9,  9,  9,  9,  9,  9,  9,  0,  0,  // AAAAAAA..
};
static const uint8_t BomberPixels7[81] = {
     0,  0,  0,  0,  0,  0,  0,  0,  0,  // .........
     9,  9,  9,  9,  9,  9,  9,  5,  5,  // AAAAAAABB
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  0,  5,  0,  0,  0,  9,  0,  5,  // A.B...A.B
     9,  9,  9,  9,  9,  9,  9,  5,  5,  // AAAAAAABB
     0,  0,  0,  0,  0,  0,  0,  0,  0,  // .........
};
static const uint8_t HunterPixels[114] = {
     0,  0,  0,  0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  0,  0,  0,  0,  // ....AAAAAAAAAAA....
     0,  0,  0, 10,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2, 10,  0,  0,  0,  // ...ABBBBBBBBBBBA...
     0,  0, 10,  2,  2,  4,  2,  4,  2,  4,  2,  4,  2,  4,  2,  2, 10,  0,  0,  // ..ABBCBCBCBCBCBBA..
    10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  // AAAAAAAAAAAAAAAAAAA
     0, 10,  2,  2,  2,  2,  4,  2,  4,  2,  4,  2,  4,  2,  2,  2,  2, 10,  0,  // .ABBBBCBCBCBCBBBBA.
     0,  0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10,  0,  0,  // ..AAAAAAAAAAAAAAA..
};


const Sprite LanderSprite = {10, 9, LanderPixels};
const Sprite RogueSprite = {10, 9, RoguePixels};
const Sprite PodSprites[4] = {{9, 9, PodPixels0}, {9, 9, PodPixels1}, {9, 9, PodPixels2}, {9, 9, PodPixels3}};
const Sprite PodlingSprite = {7, 5, PodlingPixels};
const Sprite BomberSprites[8] = {{9, 9, BomberPixels0}, {9, 9, BomberPixels1}, {9, 9, BomberPixels2},
                                 {9, 9, BomberPixels3}, {9, 9, BomberPixels4}, {9, 9, BomberPixels5},
                                 {9, 9, BomberPixels6}, {9, 9, BomberPixels7}};
const Sprite HunterSprite = {19, 6, HunterPixels};

// A random step 0..|n| - 1 of the last homing step's size.
static int16_t randpart(int16_t n) {
    return randbelow((int16_t)std::abs(n));
}

// Rogue: odd steps home on a point 5 rows above the ship, even steps jitter
// by a random part of the last homing step.
void moverogue(ObjectRecord* a, int16_t* nx, int16_t* ny) {
    a->count++;
    int16_t x, y;
    if (a->count & 1) {
        int16_t distance = (int16_t)std::abs(a->x - (ShipX + 16));
        int16_t s = 10;
        if (distance < 70) s = 9;
        if (distance < 40) s = 8;
        x = (int16_t)(a->x < ShipX ? a->x - ShipSpeed + s : a->x - ShipSpeed - s);
        a->dx = s;
        y = (int16_t)(a->y < ShipY - 5 ? a->y + 3 : a->y - 3);
        a->dy = 3;
    } else {
        x = (int16_t)(a->x < ShipX ? a->x + randpart(a->dx) : a->x - randpart(a->dx));
        x = (int16_t)(x - ShipSpeed);
        y = (int16_t)(a->y < ShipY - 5 ? a->y + randpart(a->dy) : a->y - randpart(a->dy));
    }
    *nx = (int16_t)(x & 1023);
    *ny = y < 0 ? (int16_t)0 : y;
}

// Pods, podlings and hunters drift by their own step and bounce off the top
// and the bottom of the playfield.
static void drift(ObjectRecord* a, int16_t height, int16_t* nx, int16_t* ny) {
    int16_t y = (int16_t)(a->y + a->dy);
    if (y < 0) {
        y = 0;
        a->dy = (int16_t)std::abs(a->dy);
    }
    if (y + height >= PlayHeight) {
        y = (int16_t)(PlayHeight - height);
        a->dy = (int16_t)-std::abs(a->dy);
    }
    *nx = (int16_t)((a->x + a->dx - ShipSpeed) & 1023);
    *ny = y;
}

void movepod(ObjectRecord* a, int16_t* nx, int16_t* ny) {
    drift(a, 9, nx, ny);
}
void movepodling(ObjectRecord* a, int16_t* nx, int16_t* ny) {
    drift(a, 5, nx, ny);
}
void movehunter(ObjectRecord* a, int16_t* nx, int16_t* ny) {
    drift(a, 6, nx, ny);
}

// Bomber: straight flight, bouncing between the top and the ground under it.
void movebomber(ObjectRecord* a, int16_t* nx, int16_t* ny) {
    int16_t x = (int16_t)((a->x + a->dx - ShipSpeed) & 1023);
    int16_t y = (int16_t)(a->y + a->dy);
    int16_t ground = heightunder(x);
    if (y < 0) {
        y = 0;
        a->dy = (int16_t)std::abs(a->dy);
    }
    if (y + 9 >= ground) {
        y = (int16_t)(ground - 9);
        a->dy = (int16_t)-std::abs(a->dy);
    }
    *nx = x;
    *ny = y;
}

void shottimer(ObjectRecord* a) {
    if (--a->timer <= 0) {
        fireshot((int16_t)(a->x + 5), (int16_t)(a->y + 4), bullet);
        a->timer = (int16_t)(10 + randbelow(50));
    }
}

void podtimers(ObjectRecord* a) {
    if (--a->timer < 0) {
        a->dx = randbelow(2) ? 2 : -2;
        a->dy = randbelow(2) ? 1 : -1;
        a->timer = (int16_t)(30 + randbelow(20));
    }
}

// A chase step toward the ship, compared with the stored position.
static void chase(ObjectRecord* a, int16_t dx, int16_t dy) {
    a->dx = a->x > ShipX ? (int16_t)-dx : dx;
    a->dy = a->y > ShipY ? (int16_t)-dy : dy;
}

void podlingtimers(ObjectRecord* a) {
    if (--a->timer < 0) {
        int16_t dx = (int16_t)(3 + randbelow(3));
        chase(a, dx, (int16_t)(1 + randbelow(3)));
        a->timer = (int16_t)(3 + randbelow(3));
    }
    if (--a->count < 0) {
        fireshot((int16_t)(a->x + 3), (int16_t)(a->y + 2), bullet);
        a->count = (int16_t)(20 + randbelow(30));
    }
}

void bombertimers(ObjectRecord* a) {
    if (--a->timer <= 0) {
        fireshot((int16_t)(a->x + 4), (int16_t)(a->y + 4), mine);
        a->timer = (int16_t)(10 + randbelow(50));
    }
}

void huntertimers(ObjectRecord* a) {
    if (--a->timer < 0) {
        int16_t dx = (int16_t)(5 + randbelow(6));
        chase(a, dx, (int16_t)(3 + randbelow(3)));
        a->dx = (int16_t)(a->dx + ShipSpeed / 2);  // keeps pace with a moving ship
        a->timer = (int16_t)(25 + randbelow(20));
    }
    if (--a->count < 0) {
        fireshot((int16_t)(a->x + 9), (int16_t)(a->y + 3), bullet);
        a->count = (int16_t)(20 + randbelow(30));
    }
}

// The podlings of a destroyed pod, as many as the wave gives and free slots allow.
// They are neither masked nor clamped here; their first update does that.
void podburst(int16_t x, int16_t y) {
    int16_t n = WaveRow ? WaveRow[4] : 0;
    for (int16_t i = 0; i < n; i++) {
        ObjectRecord* a = takealien(podling);
        if (a == nullptr) continue;
        a->x = (int16_t)(x + randbelow(10) - 5);
        a->y = (int16_t)(y + randbelow(10) - 5);
        a->dx = randbelow(2) ? 3 : -3;
        a->blip = newblip(12);
        a->delay = 1;
        a->timer = 1;
        a->phase = 1;
        a->count = randbelow(10);
    }
}
