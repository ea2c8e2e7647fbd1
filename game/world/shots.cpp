// Enemy shots: bullets aimed at the ship when fired and mines that rest on
// the planet. Positions and steps are in sixteenths of a unit.
#include <cstdint>

#include "game/control/game.h"
#include "toolkit/display/dbg.h"

static const uint8_t BulletPixels[12] = {
    0,  15, 15, 0,   // .AA.
    15, 15, 15, 15,  // AAAA
    0,  15, 15, 0,   // .AA.
};
static const uint8_t MinePixels[25] = {
    15, 0,  0,  0,  15,  // A...A
    0,  15, 0,  15, 0,   // .A.A.
    0,  0,  15, 0,  0,   // ..A..
    0,  15, 0,  15, 0,   // .A.A.
    15, 0,  0,  0,  15,  // A...A
};

static const Sprite BulletSprite = {4, 3, BulletPixels};
static const Sprite MineSprite = {5, 5, MinePixels};

static int16_t sign(int16_t v) {
    return (int16_t)((v > 0) - (v < 0));
}

void fireshot(int16_t x, int16_t y, int16_t kind) {
    int16_t slot = 0;
    while (slot < ShotMax && ShotTable[slot].flag != 0) slot++;
    if (slot == ShotMax) return;
    ObjectRecord* s = &ShotTable[slot];
    s->flag = (uint8_t)kind;
    s->type = (uint8_t)kind;
    s->x = (int16_t)(16 * x);
    s->y = (int16_t)(16 * y);
    s->dx = 0;
    s->dy = 0;
    if (kind != bullet) return;  // a mine rests on the planet

    // Reach the ship's centre in 45 frames if that is fast enough, else
    // speed up until the bullet makes at least 2 units a frame.
    int16_t ex = 0, ey = 0;
    for (int16_t n = 45; n >= 1; n--) {
        ex = (int16_t)(16 * (ShipX + 16 - x) / n);
        ey = (int16_t)(16 * (ShipY + 3 - y) / n);
        if ((int32_t)ex * ex + (int32_t)ey * ey >= 1024) break;
    }
    if (ey == 0) ey = 16;
    if (ex == 0) ex = 16;
    // A component of a unit a frame or more gets one unit more.
    s->dx = (int16_t)(ex + 16 * sign((int16_t)(ex / 16)));
    s->dy = (int16_t)(ey + 16 * sign((int16_t)(ey / 16)));
}

void updateshots() {
    for (int16_t i = 0; i < ShotMax; i++) {
        noisetick();
        ObjectRecord* s = &ShotTable[i];
        if (s->flag == 0) continue;
        if (s->type != bullet && s->type != mine) {
            dbg_printf("unkn BT = %d\n", (int)s->type);
            s->flag = 0;
            s->type = 0;
            continue;
        }
        int16_t x16 = (int16_t)((s->x + s->dx - 16 * ShipSpeed) & 16383);
        int16_t y16 = (int16_t)(s->y + s->dy);
        int16_t x = (int16_t)(x16 / 16);
        int16_t y = (int16_t)(y16 / 16);
        // Gone once wholly outside the view, with a margin of 5 left and top.
        if (x + 5 < CameraX || x - CameraX > 318 || y + 5 < 0 || y > 128) {
            s->flag = 0;
        } else if (s->type == bullet) {
            drawsprite(x, y, &BulletSprite);
            if (hitship(x, y, 4, 3)) s->flag = 0;
        } else {
            drawsprite(x, y, &MineSprite);
            if (hitship(x, y, 5, 5)) s->flag = 0;
        }
        s->x = x16;
        s->y = y16;
    }
}
