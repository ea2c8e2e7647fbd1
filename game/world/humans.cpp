// Humans: walking on the ground, targeted and carried off by landers,
// falling, caught and set down by the ship, or shot by it.
#include <cstdlib>

#include "game/control/game.h"
#include "game/world/kinds.h"
#include "toolkit/display/dbg.h"

uint16_t HumanCount;

static const uint8_t HumanPixelsA[56] = {
    0, 0, 3, 3, 3, 0, 0,  // ..AAA..
    0, 0, 0, 3, 0, 0, 0,  // ...A...
    3, 3, 3, 3, 3, 3, 0,  // AAAAAA.
    3, 0, 3, 3, 3, 0, 3,  // A.AAA.A
    3, 0, 3, 3, 3, 0, 3,  // A.AAA.A
    0, 0, 3, 0, 3, 0, 0,  // ..A.A..
    0, 0, 3, 0, 3, 3, 0,  // ..A.AA.
    0, 3, 3, 0, 0, 0, 0,  // .AA....
};
static const uint8_t HumanPixelsB[56] = {
    0, 0, 3, 3, 3, 0, 0,  // ..AAA..
    0, 0, 0, 3, 0, 0, 0,  // ...A...
    0, 3, 3, 3, 3, 3, 3,  // .AAAAAA
    3, 0, 3, 3, 3, 0, 3,  // A.AAA.A
    3, 0, 3, 3, 3, 0, 3,  // A.AAA.A
    0, 0, 3, 0, 3, 0, 0,  // ..A.A..
    0, 3, 3, 0, 3, 0, 0,  // .AA.A..
    0, 0, 0, 0, 3, 3, 0,  // ....AA.
};

static const Sprite HumanSpriteA = {7, 8, HumanPixelsA};
static const Sprite HumanSpriteB = {7, 8, HumanPixelsB};

// The row at which a standing human's sprite starts.
static int16_t groundrow(int16_t x) {
    return (int16_t)(heightunder(x) - 4);
}

// One step of 2 every other frame, following the ground.
static void walk(const ObjectRecord* h, int16_t* nx, int16_t* ny) {
    int16_t x = h->timer & 1 ? (int16_t)(h->x + h->dx) : h->x;
    *nx = (int16_t)((x - ShipSpeed) & 1023);
    *ny = groundrow(*nx);
}

static void rescued(int16_t x, int16_t y, int32_t points, int16_t label) {
    addscore(points);
    newpopup(x, y, label);
    soundrescue();
}

static void killhuman(ObjectRecord* h, int16_t x, int16_t y) {
    h->flag = 0;
    freeblip(h->blip);
    burst((int16_t)(x + 3), (int16_t)(y + 4), 4, 3, 3, 9, 1);
}

// Hanging in a row under the ship, 2 columns apart by slot; set down when the
// ship is low enough for the feet to touch the ground.
static void carried(int16_t k, ObjectRecord* h, int16_t* nx, int16_t* ny) {
    int16_t x = ShipFacing ? (int16_t)(ShipX + 3 + 2 * k) : (int16_t)(ShipX + 29 - 2 * k);
    *nx = (int16_t)((x - ShipSpeed) & 1023);
    *ny = (int16_t)(ShipY + 7);
    if (ShipY + 7 >= heightunder(ShipX) - 8) {
        dbg_printf("\rhumandrop: %u\n", (unsigned)k);
        rescued(*nx, *ny, 1000, 2);
        h->phase = HumanWalking;
        walk(h, nx, ny);
    }
}

// Released in the air: 1 row a frame for 30 frames, then 2. A fall that
// reaches the ground only after 36 frames or more kills.
static void falling(int16_t k, ObjectRecord* h, int16_t* nx, int16_t* ny) {
    int16_t x = (int16_t)((h->x - ShipSpeed) & 1023);
    if (h->count != 0) h->count--;
    int16_t y = (int16_t)(h->count > 5 ? h->y + 1 : h->y + 2);
    *nx = x;
    *ny = y;
    // The catch comes first, also in the frame that would have touched the ground.
    if (std::abs(x + 3 - (ShipX + 16)) <= 19 && std::abs(y - ShipY) <= 8) {
        dbg_printf("\rhumansnag: %u\n", (unsigned)k);
        rescued(x, y, 500, 1);
        h->phase = HumanCarried;
        carried(k, h, nx, ny);
        return;
    }
    if (y < groundrow(x)) return;
    if (h->count != 0) {
        dbg_printf("\rhumanland: %u\n", (unsigned)k);
        rescued(x, y, 500, 1);
        h->phase = HumanWalking;
        walk(h, nx, ny);
    } else {
        killhuman(h, x, y);
        dbg_printf("\rA human fell to his death!\n");
    }
}

static void letfall(int16_t k, ObjectRecord* h, int16_t* nx, int16_t* ny) {
    h->phase = HumanFalling;
    h->count = 36;
    h->y = (int16_t)(h->y + 2);
    falling(k, h, nx, ny);
}

// Below its lander, at the lander's position of the previous frame.
static void abducted(int16_t k, ObjectRecord* h, int16_t* nx, int16_t* ny) {
    if (h->lockid < 0 || h->lockid >= AlienMax) {
        dbg_printf("\rhuman: bad lockid, phase1 == 4\n");
        letfall(k, h, nx, ny);
        return;
    }
    const ObjectRecord* lander = &AlienTable[h->lockid];
    if (lander->flag == 0 || lander->type != 1) {
        dbg_printf("\rhuman: lp->flag == %u, lp->type == %u\n", (unsigned)lander->flag,
                   (unsigned)lander->type);
        letfall(k, h, nx, ny);
        return;
    }
    *nx = (int16_t)((lander->x + 1 - ShipSpeed) & 1023);
    *ny = (int16_t)(lander->y + 9);
}

// The player's own laser kills any human but a carried one.
static int16_t humanshot(int16_t x, int16_t y) {
    for (int16_t l = 0; l < LaserMax; l++) {
        ObjectRecord* beam = &LaserTable[l];
        if (beam->flag == 0 || beam->y < y || beam->y > y + 7) continue;
        int16_t start = beam->dx < 0 ? beam->x : (int16_t)(beam->x - beam->count);
        int16_t end = beam->dx < 0 ? (int16_t)(beam->x + beam->count) : beam->x;
        if (start <= x && x + 7 < end) {
            beam->flag = 0;
            return 1;
        }
    }
    return 0;
}

void updatehumans() {
    uint16_t alive = 0;
    for (int16_t k = 0; k < HumanMax; k++) {
        noisetick();
        ObjectRecord* h = &HumanTable[k];
        if (h->flag == 0) continue;
        alive++;  // also one that dies later in this update

        if (h->timer != 0) {
            h->timer--;
        } else {
            h->timer = (int16_t)(10 + randbelow(50));
            h->dx = randbelow(2) ? 2 : -2;
        }
        const Sprite* sprite = h->timer & 2 ? &HumanSpriteA : &HumanSpriteB;

        int16_t nx, ny;
        switch (h->phase) {
            case HumanTargeted:
                if (++h->count >= 80) h->phase = HumanWalking;  // gives up waiting
                walk(h, &nx, &ny);
                break;
            case HumanWalking:
                walk(h, &nx, &ny);
                break;
            case HumanAbducted:
                abducted(k, h, &nx, &ny);
                break;
            case HumanFalling:
                falling(k, h, &nx, &ny);
                break;
            case HumanCarried:
                carried(k, h, &nx, &ny);
                break;
            default:
                dbg_printf("unkn status = %u\n", (unsigned)(uint16_t)h->phase);
                h->phase = HumanWalking;
                walk(h, &nx, &ny);  // back on the ground at once
                break;
        }

        if (h->flag && h->phase != HumanCarried && humanshot(nx, ny)) {
            killhuman(h, nx, ny);
            soundexplode();
            dbg_printf("\rYou hit your own human!\n");
        }
        if (h->flag) {
            drawsprite(nx, ny, sprite);
            moveblip(h->blip, nx, ny);
        }
        h->x = nx;
        h->y = ny;
    }
    HumanCount = alive;
}

void humansreset() { HumanCount = 0; }
