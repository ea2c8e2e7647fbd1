// Alien update: the frame skeleton shared by all six kinds (materialising,
// frozen while the ship is gone, movement, death by smart bomb or laser,
// drawing, ramming, blip, timers), the lander with its abduction, and the
// planet's end. The other kinds' movement and timers are in kinds.cpp.
#include <cstdlib>

#include "game/control/game.h"
#include "game/world/kinds.h"
#include "toolkit/display/dbg.h"

uint16_t AlienCount;
uint16_t ActiveCount;
uint16_t PlanetTimer;

static void landerseek(int16_t slot, ObjectRecord* a, int16_t* nx, int16_t* ny);

static int16_t within(int16_t a, int16_t b, int16_t limit) {
    return std::abs(a - b) <= limit;
}

// Phase 2: close in on the targeted human, who has already moved this frame,
// and grab it when the feet touch its head.
static void landerdescend(int16_t slot, ObjectRecord* a, int16_t* nx, int16_t* ny) {
    if (a->lockid < 0 || a->lockid >= HumanMax || HumanTable[a->lockid].flag == 0) {
        a->phase = 1;
        landerseek(slot, a, nx, ny);
        return;
    }
    ObjectRecord* h = &HumanTable[a->lockid];
    int16_t x = (int16_t)(a->x - ShipSpeed);
    if (x != h->x) {
        x = (int16_t)(h->x > x ? x + 3 : x - 3);
        if (within(x, h->x, 3)) x = h->x;
    }
    int16_t top = (int16_t)(h->y - 9);
    int16_t y = a->y;
    if (y < top) y++;
    if (y > top) y--;
    x = (int16_t)(x & 1023);
    if (within(x, h->x, 2) && within(y, top, 2)) {
        if (h->phase == HumanTargeted) {
            soundabduct();
            a->phase = 3;
            a->timer = 0;  // fires at once
            h->lockid = slot;
            h->phase = HumanAbducted;
        } else {
            a->phase = 1;  // it gave up waiting or another lander took it
        }
    }
    *nx = x;
    *ny = y;
}

// Phase 1: hover 44 to 63 rows above the ground (by slot) and now and then
// look for a walking human below.
static void landerseek(int16_t slot, ObjectRecord* a, int16_t* nx, int16_t* ny) {
    int16_t cruise = (int16_t)(heightunder(a->x) - 44 - slot % 20);
    int16_t x = a->x;
    int16_t y = (int16_t)(a->y > cruise ? a->y - 2 : a->y + 2);
    if (within(y, cruise, 2)) {
        y = cruise;
        x = (int16_t)(x + a->dx);  // travels only at its cruising row
    }
    *nx = (int16_t)((x - ShipSpeed) & 1023);
    *ny = y;
    if (randbelow(5) != 0) return;
    for (int16_t k = 0; k < HumanMax; k++) {
        ObjectRecord* h = &HumanTable[k];
        if (h->flag && h->phase == HumanWalking && std::abs(h->x - a->x) < 10) {
            a->phase = 2;
            a->lockid = k;
            h->phase = HumanTargeted;
            h->count = 0;
            h->lockid = slot;
            landerdescend(slot, a, nx, ny);
            return;
        }
    }
}

// Phase 3: straight up with the human hanging below; leaving the top of the
// playfield completes the abduction and the lander turns rogue.
static void landerlift(int16_t slot, ObjectRecord* a, int16_t* nx, int16_t* ny) {
    if (a->lockid < 0 || a->lockid >= HumanMax) {
        a->phase = 1;
        landerseek(slot, a, nx, ny);
        return;
    }
    ObjectRecord* h = &HumanTable[a->lockid];
    h->phase = HumanAbducted;
    *ny = (int16_t)(a->y - 1);
    *nx = (int16_t)((a->x - ShipSpeed) & 1023);
    if (*ny > -9) return;
    if (h->flag == 0) {
        a->phase = 1;  // the human was lost on the way up
        return;
    }
    h->flag = 0;
    freeblip(h->blip);
    a->type = rogue;
    FlashColor = 7;
    soundexplode();
    dbg_printf("\rHuman %u was abducted!\n", (unsigned)a->lockid);
    colorblip(a->blip, 5);
}

static void movelander(ObjectRecord* a, int16_t* nx, int16_t* ny) {
    const int16_t slot = (int16_t)(a - AlienTable);
    switch (a->phase) {
        case 1:
            landerseek(slot, a, nx, ny);
            break;
        case 2:
            landerdescend(slot, a, nx, ny);
            break;
        case 3:
            landerlift(slot, a, nx, ny);
            break;
        default:
            dbg_printf("bad lander phase = %d\n", (int)a->phase);
            a->phase = 1;
            *nx = a->x;  // this frame not even the scroll
            *ny = a->y;
            break;
    }
}

// The sprite of the kind; the animated kinds advance their frame first.
static const Sprite* aliensprite(ObjectRecord* a, uint8_t kind) {
    switch (kind) {
        case lander:
            return &LanderSprite;
        case rogue:
            return &RogueSprite;
        case pod:
            return &PodSprites[++a->frame & 3];
        case podling:
            ++a->frame;
            return &PodlingSprite;
        case bomber:
            return &BomberSprites[++a->frame & 7];
        default:
            ++a->frame;
            return &HunterSprite;
    }
}

// The beams alive when the aliens move, with their rows and spans, gathered
// once a frame in slot order; a beam that hits leaves the list as it leaves
// the table. Nothing else touches the beams during the alien update.
struct LiveBeam {
    ObjectRecord* beam;
    int16_t y, start, end;
};
static LiveBeam LiveBeams[LaserMax];
static int16_t LiveBeamCount;

static void gatherbeams() {
    LiveBeamCount = 0;
    for (int16_t l = 0; l < LaserMax; l++) {
        ObjectRecord* beam = &LaserTable[l];
        if (beam->flag == 0) continue;
        LiveBeam& live = LiveBeams[LiveBeamCount++];
        live.beam = beam;
        live.y = beam->y;
        live.start = beam->dx < 0 ? beam->x : (int16_t)(beam->x - beam->count);
        live.end = beam->dx < 0 ? (int16_t)(beam->x + beam->count) : beam->x;
    }
}

// Smart bomb or a laser beam that covers the whole width of the box.
static int16_t alienhit(const AlienKind* k, int16_t x, int16_t row) {
    if (BombBlast && CameraX - 30 <= x && x < CameraX + 348) return 1;
    // The three tests together, so that the one branch per beam is the
    // rarely taken hit rather than a row test that goes either way.
    const uint16_t height = (uint16_t)k->height;
    const int right = x + k->width;
    for (int16_t l = 0; l < LiveBeamCount; l++) {
        const LiveBeam& live = LiveBeams[l];
        const bool onrow = (uint16_t)(live.y - row) < height;  // rows row .. row + h - 1
        if (onrow & (live.start <= x) & (right < live.end)) {
            live.beam->flag = 0;
            for (int16_t m = l; m + 1 < LiveBeamCount; m++) LiveBeams[m] = LiveBeams[m + 1];
            LiveBeamCount--;
            return 1;
        }
    }
    return 0;
}

// Per kind, by type 1..6: its movement and its timers. Direct calls rather
// than a table of pointers, so the compiler can fold the moves in here.
static void movealien(ObjectRecord* a, int16_t* nx, int16_t* ny) {
    switch (a->type) {
        case lander: movelander(a, nx, ny); break;
        case rogue: moverogue(a, nx, ny); break;
        case pod: movepod(a, nx, ny); break;
        case podling: movepodling(a, nx, ny); break;
        case bomber: movebomber(a, nx, ny); break;
        default: movehunter(a, nx, ny); break;
    }
}

static void alientimers(ObjectRecord* a, uint8_t kind) {
    switch (kind) {
        case lander:
        case rogue: shottimer(a); break;   // lander and rogue share the shot countdown
        case pod: podtimers(a); break;
        case podling: podlingtimers(a); break;
        case bomber: bombertimers(a); break;
        default: huntertimers(a); break;
    }
}

static void updatealien(ObjectRecord* a) {
    // The planet's end: every lander re-materialises as a rogue.
    if (a->type == lander && PlanetTimer > 5) {
        a->type = rogue;
        colorblip(a->blip, 5);
        a->delay = 20;
    }
    // One kind for the whole update: a type changed by the move (a lander that
    // completes its abduction turns rogue) shows from the next frame on, so this
    // frame's box, points, burst, sprite and timers are all the dispatched kind's.
    const uint8_t kind = a->type;
    const AlienKind* k = &AlienKinds[kind];

    if (a->delay != 0) {
        a->delay--;
        if (a->delay == 18 && std::abs(CameraX + 159 - a->x) < 500)
            converge((int16_t)(((a->x - ShipSpeed) & 1023) + k->anchorx), (int16_t)(a->y + k->anchory),
                     k->gridx, k->gridy, k->colour, 20, 1);
        if (a->delay < 18) moveblip(a->blip, a->x, a->y);
        a->x = (int16_t)((a->x - ShipSpeed) & 1023);
        return;
    }
    if (kind != hunter) ActiveCount++;

    int16_t nx, ny;
    int16_t frozen = ShipGone != 0;
    if (frozen) {
        nx = (int16_t)((a->x - ShipSpeed) & 1023);
        ny = a->y;
    } else {
        movealien(a, &nx, &ny);
    }
    int16_t row = ny < 0 ? (int16_t)0 : ny;  // a lander above the top is drawn at row 0

    if (!frozen && alienhit(k, nx, row)) {
        addscore(k->points);
        soundexplode();
        a->flag = 0;
        freeblip(a->blip);
        burst((int16_t)(nx + k->anchorx), (int16_t)(row + k->anchory), k->gridx, k->gridy, k->colour, 12, 1);
        if (kind == pod) podburst((int16_t)(nx + 4), (int16_t)(ny + 4));
    }
    if (a->flag) {
        drawsprite(nx, row, aliensprite(a, kind));
        hitship(nx, ny, k->width, k->height);  // the alien survives ramming the ship
        moveblip(a->blip, nx, row);
    }
    a->x = nx;
    a->y = ny;

    // A dying alien may still fire its last shot.
    alientimers(a, kind);
}

// When only materialising aliens are left, the soonest arrives 36 frames from
// now; the others keep their spacing behind it.
static void bringforward() {
    int16_t soonest = 1000;
    for (int16_t i = 0; i < AlienMax; i++) {
        const ObjectRecord* a = &AlienTable[i];
        if (a->flag && a->delay != 0 && a->delay < soonest) soonest = a->delay;
    }
    if (soonest <= 36 || soonest >= 1000) return;
    int16_t cut = (int16_t)(soonest - 36);
    for (int16_t i = 0; i < AlienMax; i++) {
        ObjectRecord* a = &AlienTable[i];
        if (a->flag && a->delay > cut) a->delay = (int16_t)(a->delay - cut);
    }
}

void updatealiens() {
    if (HumanCount != 0) {
        PlanetTimer = 0;
    } else if (PlanetTimer < 20) {
        PlanetTimer++;
        if (PlanetTimer >= 5) FlashColor = (uint16_t)(1 + randbelow(7));
    }

    uint16_t aliens = 0;
    ActiveCount = 0;
    gatherbeams();
    for (int16_t i = 0; i < AlienMax; i++) {
        noisetick();
        ObjectRecord* a = &AlienTable[i];
        if (a->flag == 0) continue;
        if (a->type != hunter) aliens++;
        if (a->type < lander || a->type > hunter) {
            dbg_printf("unkn AT = %d\n", (int)a->type);
            a->flag = 0;
            a->type = 0;
            continue;
        }
        updatealien(a);
    }

    AlienCount = aliens;
    if (ActiveCount == 0 && AlienCount != 0) bringforward();
}

void aliensreset() {
    AlienCount = 0;
    ActiveCount = 0;
    PlanetTimer = 0;
    LiveBeamCount = 0;  // the beams' cache, rebuilt by every update anyway
}
