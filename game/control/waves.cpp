// Waves and alien spawning: the set-up of each wave and each life, and the
// hunter pressure on a player who takes too long.
#include "game/control/game.h"
#include "toolkit/display/dbg.h"
#include "toolkit/display/kbd.h"

// Landers, bombers, pods, lander group delay, podlings per pod.
const int16_t WaveTable[16][5] = {
    {15, 0, 0, 300, 3},   {15, 3, 1, 250, 3},   {20, 6, 2, 200, 4},   {20, 9, 3, 180, 4},
    {25, 12, 4, 170, 5},  {25, 15, 5, 160, 5},  {30, 18, 6, 150, 6},  {30, 21, 7, 130, 6},
    {35, 24, 8, 120, 7},  {35, 27, 10, 110, 7}, {40, 30, 11, 100, 8}, {40, 33, 12, 100, 8},
    {45, 36, 13, 100, 8}, {45, 39, 14, 100, 8}, {50, 42, 15, 100, 9}, {50, 45, 16, 100, 9},
};
const int16_t* WaveRow;
uint16_t AlienCursor;
uint16_t HunterTimer;
uint16_t HunterInterval;

namespace {

constexpr int16_t StartInterval = 200;
constexpr int16_t MinInterval = 40;

int16_t distance(int16_t a, int16_t b) {
    int16_t d = (int16_t)(a - b);
    return d < 0 ? (int16_t)-d : d;
}

// One new place for an alien of the kind; returns 0 for a hunter, which is
// removed instead.
int16_t placealien(ObjectRecord* a) {
    switch (a->type) {
    case lander:
        a->phase = 1;
        a->lockid = 0;   // it lets go of its human
        a->x = randbelow(1024);
        a->y = (int16_t)(20 + randbelow(20));
        break;
    case rogue:
    case pod:
        a->x = randbelow(1024);
        a->y = randbelow(119);
        break;
    case podling:
        a->x = randbelow(1024);
        a->y = randbelow(123);
        break;
    case bomber:
        a->x = (int16_t)((a->x + 256) & 1023);
        a->y = randbelow(119);
        break;
    case hunter:
        a->flag = 0;
        freeblip(a->blip);
        return 0;
    default:
        break;
    }
    return 1;
}

void clearflags(ObjectRecord* table, int16_t slots) {
    for (int16_t i = 0; i < slots; i++) table[i].flag = 0;
}

}  // namespace

void initwave() {
    dbg_printf("\rEntering initwave()...");
    HunterInterval = StartInterval;
    HunterTimer = 0;
    spreadhumans();
    WaveActive = 1;
    Wave++;
    if ((Wave - 1) % 4 == 0) refillhumans();   // waves 1, 5, 9, 13, ...
    scatterstars();
    clearlasers();
    clearshots();
    maketerrain();
    initaliens();
    initlife();   // which places every new alien once more
    clearparticles();
    soundoff();
}

void initlife() {
    ShipFacing = 0;
    ShipSprite = &ShipRightSprite;
    ShipDying = 0;
    ShipGone = 0;
    CameraX = 353;
    ShipX = (int16_t)(CameraX + 70);
    ShipY = 64;
    ShipSpeed = 0;
    ShipClimb = 0;

    resetaliens();
    spreadhumans();
    clearlasers();
    clearshots();
    scatterstars();
    clearpopups();
    clearparticles();
    KeyState[SC_ENTER] = 0;   // an Enter held from before fires no bomb in the new life
    soundoff();
}

void resetaliens() {
    dbg_printf("\rEntering resetaliens()...");
    for (int16_t i = 0; i < AlienMax; i++) {
        ObjectRecord* a = &AlienTable[i];
        if (!a->flag) continue;
        // Every alien materialises anew 36 to 71 frames from now.
        if (a->delay <= 36) a->delay = (int16_t)(36 + randbelow(36));
        // Keep away from the ship, but give up after 10 places.
        int16_t kept = 1;
        for (int16_t tries = 0; tries < 10; tries++) {
            kept = placealien(a);
            if (!kept || distance(a->x, ShipX) >= 50) break;
        }
        if (kept) hideblip(a->blip);   // redrawn at the new place by its next update
    }
    HunterTimer = 0;
    HunterInterval = StartInterval;
    soundoff();
}

// Anywhere along the world at a height from y to y + 19, at least 100 from the ship.
static void placeaway(ObjectRecord* a, int16_t y) {
    do {
        a->x = randbelow(1024);
        a->y = (int16_t)(y + randbelow(20));
    } while (distance(a->x, ShipX) < 100);
}

void initaliens() {
    clearflags(AlienTable, AlienMax);
    int16_t row = (int16_t)Wave;
    if (row > NumWaves) row = NumWaves;
    if (row < 1) row = 1;
    WaveRow = WaveTable[row - 1];
    dbg_printf("\rinitaliens(): wave=%u, landers=%u, bombers=%u, pods=%u\n", (unsigned)Wave,
               (unsigned)WaveRow[0], (unsigned)WaveRow[1], (unsigned)WaveRow[2]);

    // Landers arrive in groups of five, each group a row's delay after the last.
    for (int16_t i = 0; i < WaveRow[0]; i++) {
        ObjectRecord* a = takealien(lander);
        if (a == nullptr) continue;
        placeaway(a, 20);
        a->dx = randbelow(2) ? 3 : -3;
        a->blip = newblip(2);
        a->delay = (int16_t)(36 + randbelow(36) + (i / 5) * WaveRow[3]);
        a->timer = randbelow(20);
        a->phase = 1;
    }

    // Bombers fly in groups of three behind a leader, at the leader's speed.
    int16_t lastx = 0;
    int16_t speed = 0;
    for (int16_t i = 0; i < WaveRow[1]; i++) {
        ObjectRecord* a = takealien(bomber);
        if (a == nullptr) continue;
        if (i % 3 == 0) {
            do {
                a->x = randbelow(1024);
            } while (distance(a->x, ShipX) < 300);
            speed = (int16_t)(2 + randbelow(2));
            if (randbelow(2)) speed = (int16_t)-speed;
        } else {
            a->x = (int16_t)((lastx + 40 + randbelow(40)) & 1023);
        }
        lastx = a->x;
        a->y = (int16_t)(40 + randbelow(20));
        a->dx = speed;
        a->dy = (int16_t)(1 + randbelow(2));
        a->blip = newblip(9);
        a->delay = 36;
        a->timer = randbelow(20);
        a->phase = 1;
    }

    for (int16_t i = 0; i < WaveRow[2]; i++) {
        ObjectRecord* a = takealien(pod);
        if (a == nullptr) continue;
        placeaway(a, 40);
        a->blip = newblip(14);
        a->delay = (int16_t)(36 + randbelow(36));
        a->timer = 1;
        a->phase = 1;
    }

    AlienCount = 1;   // the wave counts as full until the first alien update
}

int16_t findalien() {
    for (int16_t n = 0; n < AlienMax; n++) {
        AlienCursor++;
        if (AlienCursor >= (uint16_t)AlienMax) AlienCursor = 0;
        if (AlienTable[AlienCursor].flag == 0) return (int16_t)AlienCursor;
    }
    return -1;
}

ObjectRecord* takealien(uint8_t type) {
    int16_t slot = findalien();
    if (slot < 0) return nullptr;
    ObjectRecord* a = &AlienTable[slot];
    a->flag = 1;
    a->type = type;
    return a;
}

void spreadhumans() {
    int16_t n = 0;
    for (int16_t i = 0; i < HumanMax; i++) {
        ObjectRecord* h = &HumanTable[i];
        if (!h->flag) continue;
        hideblip(h->blip);
        h->phase = HumanWalking;
        n++;
    }
    if (n == 0) return;
    int16_t step = (int16_t)(1024 / n);
    int16_t x = 10;
    for (int16_t i = 0; i < HumanMax; i++) {
        ObjectRecord* h = &HumanTable[i];
        if (!h->flag) continue;
        h->x = x;
        x = (int16_t)(x + step);
    }
}

void refillhumans() {
    for (int16_t i = 0; i < HumanMax; i++) {
        ObjectRecord* h = &HumanTable[i];
        hideblip(h->blip);
        h->flag = 1;
        h->phase = HumanWalking;
        h->x = (int16_t)(i * 1024 / 10);
        h->timer = 0;
        h->blip = newblip(11);
    }
    HumanCount = 10;
}

void maketerrain() {
    int16_t start = (int16_t)(118 - randbelow(30));
    int16_t h = start;
    int16_t direction = 0;
    int16_t run = 0;
    int16_t remaining = 256;
    for (int16_t i = 0; i < 256; i++) {
        if (run <= 0) {
            run = (int16_t)(10 + randbelow(10));
            direction = randbelow(2) ? 1 : -1;
        }
        run--;
        // Head home in time for the last entry to meet the first.
        if (distance(h, start) >= remaining) direction = h < start ? 1 : -1;
        h = (int16_t)(h + direction);
        if (h >= 124) {
            h = 123;
            direction = -1;
        }
        if (h < 88) {
            h = 88;
            direction = 1;
        }
        TerrainTable[i] = h;
        remaining--;
    }
}

void scatterstars() {
    for (int16_t i = 0; i < StarMax; i++) {
        StarTable[i].x = randbelow(1024);
        StarTable[i].y = randbelow(128);
    }
}

void clearlasers() { clearflags(LaserTable, LaserMax); }
void clearshots() { clearflags(ShotTable, ShotMax); }
void clearpopups() { clearflags(PopupTable, PopupMax); }

void checkpressure() {
    // No pressure while any alien is still materialising.
    for (int16_t i = 0; i < AlienMax; i++) {
        const ObjectRecord* a = &AlienTable[i];
        if (a->flag && a->type != hunter && a->delay != 0) {
            HunterTimer = 0;
            return;
        }
    }
    HunterTimer++;
    if (HunterTimer <= HunterInterval) return;
    HunterTimer = 0;
    int16_t next = (int16_t)(HunterInterval - 40);
    HunterInterval = (uint16_t)(next < MinInterval ? MinInterval : next);
    sendhunter();
}

void sendhunter() {
    ObjectRecord* a = takealien(hunter);
    if (a == nullptr) return;
    a->x = (int16_t)(CameraX + 79 + randbelow(159));   // the middle of the view
    a->y = randbelow(128);
    a->dx = 0;
    a->dy = 0;
    a->delay = 36;
    a->timer = 0;
    a->count = 0;
    a->blip = newblip(10);
}

void wavesreset() {
    WaveRow = nullptr;
    AlienCursor = 0;
    HunterTimer = 0;
    HunterInterval = 0;
}
