// The player's ship and the camera: steering, the speed law, smart bomb and
// hyperspace triggers, the death sequence and the collision test.
#include "game/control/game.h"
#include "toolkit/display/kbd.h"
#include "toolkit/services/joy.h"

int16_t ShipX;
int16_t ShipY;
int16_t ShipSpeed;
int16_t ShipClimb;
uint16_t ShipFacing;
const Sprite* ShipSprite;
int16_t ShipDying;
uint16_t ShipGone;
int16_t CameraX;
int16_t ShipBlip;
uint16_t BombBlast;
uint16_t ThrustIdle;
uint16_t HyperLast;
uint16_t BombLatch;
uint16_t JoystickOn;

namespace {

constexpr int16_t ShipW = 32;
constexpr int16_t ShipH = 7;
constexpr int16_t ShipLowestRow = 120;   // the ship's top row stays within 0..120

// The right-facing ship as drawn: '.' transparent, 3 and 5 those colours,
// g 10, c 11, r 12, m 13, y 14, w 15.
constexpr const char* ShipPicture[ShipH] = {
    "rrrr............................",
    "rrrrrr..........................",
    ".rrrrrrrr..........cccc.........",
    "..33333333333.....ccccccc.......",
    "..5555555555555555555555555.....",
    "..mmmmmmmmmmwmwmwmwmwmwmmmmmm...",
    "gggggggyyyyyyyyyyyyyyyyyyyyyyyyy",
};

constexpr uint8_t picturecolour(char sign) {
    switch (sign) {
    case '3': return 3;
    case '5': return 5;
    case 'g': return 10;
    case 'c': return 11;
    case 'r': return 12;
    case 'm': return 13;
    case 'y': return 14;
    case 'w': return 15;
    default: return 0;
    }
}

struct ShipPixels {
    uint8_t p[ShipW * ShipH];
};

// Built at compile time; the left-facing ship reads each row backwards.
constexpr ShipPixels shippixels(bool mirror) {
    ShipPixels out{};
    for (int16_t r = 0; r < ShipH; r++)
        for (int16_t c = 0; c < ShipW; c++)
            out.p[r * ShipW + c] = picturecolour(ShipPicture[r][mirror ? ShipW - 1 - c : c]);
    return out;
}

constexpr ShipPixels RightPixels = shippixels(false);
constexpr ShipPixels LeftPixels = shippixels(true);
uint8_t DyingPixels[ShipW * ShipH];

// The death step: flicker for the first countdown, then explode and wait.
void shipdeath() {
    ShipDying--;
    if (ShipGone) return;

    const Sprite* ship = ShipFacing ? &ShipLeftSprite : &ShipRightSprite;
    DyingSprite.width = ship->width;
    DyingSprite.height = ship->height;
    uint8_t colour = (uint8_t)(9 + randbelow(7));
    for (int16_t i = 0; i < ShipW * ShipH; i++) DyingPixels[i] = ship->pixels[i] ? colour : 0;
    drawsprite(ShipX, ShipY, &DyingSprite);
    if (ShipDying > 0) return;

    ShipGone = 1;
    ShipDying = 18;
    burst((int16_t)(ShipX + 16), (int16_t)(ShipY + 3), 9, 6, 15, 18, 1);
    int16_t s = randbelow(2) ? 4 : -4;
    int16_t row = (int16_t)(ShipY + 1 + randbelow(5));
    burst((int16_t)(ShipX + 16 + s), row, 9, 6, 12, 18, 1);

    // A human carried by the ship goes down with it.
    for (int16_t i = 0; i < HumanMax; i++) {
        ObjectRecord* h = &HumanTable[i];
        if (h->flag && h->phase == HumanCarried) {
            h->flag = 0;
            freeblip(h->blip);
        }
    }
}

}  // namespace

const Sprite ShipRightSprite = {ShipW, ShipH, RightPixels.p};
const Sprite ShipLeftSprite = {ShipW, ShipH, LeftPixels.p};
Sprite DyingSprite = {ShipW, ShipH, DyingPixels};

void shipreset() {
    ShipX = ShipY = ShipSpeed = ShipClimb = ShipDying = CameraX = ShipBlip = 0;
    ShipFacing = ShipGone = BombBlast = ThrustIdle = HyperLast = BombLatch = JoystickOn = 0;
    ShipSprite = nullptr;
    for (uint8_t& p : DyingPixels) p = 0;
    DyingSprite = Sprite{ShipW, ShipH, DyingPixels};
}

void movecamera() {
    if (ShipDying != 0) return;   // the view freezes while the ship dies and is gone
    int16_t d = (int16_t)((int16_t)(ShipX - CameraX) / 10);
    if (ShipFacing == 1) {
        if (ShipX - 232 < CameraX) CameraX = (int16_t)(CameraX + d - 29 + ShipSpeed / 2);
    } else {
        if (ShipX - 54 > CameraX) CameraX = (int16_t)(CameraX + d + 2 + ShipSpeed / 2);
    }
}

void moveship() {
    // Tab is consumed even while dying, so it cannot jump into the next life.
    uint16_t hyper = 0;
    if (KeyState[SC_TAB]) {
        KeyState[SC_TAB] = 0;
        hyper = 1;
    }
    if (ShipDying != 0) {
        shipdeath();
        return;
    }

    BombBlast = 0;
    uint16_t bomb = 0;
    if (JoystickOn && (JoyButtons & 0x20) == 0) {
        bomb = 1;
    } else if (KeyState[SC_ENTER]) {
        KeyState[SC_ENTER] = 0;   // a key repeat must arrive before the next bomb
        bomb = 1;
    }
    if (bomb) {
        if (!BombLatch && Bombs > 0) {
            Bombs--;
            BombBlast = 1;
            FlashColor = 12;
        }
        BombLatch = 1;
    } else {
        BombLatch = 0;
    }

    ShipClimb = 0;
    uint16_t oldfacing = ShipFacing;
    uint16_t facing = ShipFacing;
    const Sprite* sprite = ShipSprite;

    if ((JoystickOn && JoyY < 25) || (KeyState[SC_UP] & 1) || (KeyState[SC_A] & 1))
        ShipClimb = -4;
    else if ((JoystickOn && JoyY > 75) || (KeyState[SC_DOWN] & 1) || (KeyState[SC_Z] & 1))
        ShipClimb = 4;

    if ((JoystickOn && JoyX < 25) || (KeyState[SC_LEFT] & 1) || (KeyState[SC_K] & 1)) {
        ThrustIdle = 0;
        ShipSpeed = (int16_t)(ShipSpeed - 2);
        facing = 1;
        sprite = &ShipLeftSprite;
        if (ShipSpeed < -10) ShipSpeed = -10;
    } else if ((JoystickOn && JoyX > 75) || (KeyState[SC_RIGHT] & 1) || (KeyState[SC_L] & 1)) {
        ThrustIdle = 0;
        ShipSpeed = (int16_t)(ShipSpeed + 2);
        facing = 0;
        sprite = &ShipRightSprite;
        if (ShipSpeed > 10) ShipSpeed = 10;
    }
    ThrustIdle++;

    // Thrust against the old heading brakes on top of the thrust itself.
    uint16_t braking = 0;
    if (ShipSpeed < -1 && oldfacing == 0) {
        ShipSpeed = (int16_t)(ShipSpeed + 2);
        braking = 1;
    }
    if (ShipSpeed > 1 && oldfacing == 1) {
        ShipSpeed = (int16_t)(ShipSpeed - 2);
        braking = 1;
    }
    if (!braking && (ThrustIdle & 1) == 0 && ShipSpeed != 0)
        ShipSpeed = (int16_t)(ShipSpeed > 0 ? ShipSpeed - 1 : ShipSpeed + 1);

    int16_t row = (int16_t)(ShipY + ShipClimb);
    if (row < 0) row = 0;
    if (row > ShipLowestRow) row = ShipLowestRow;

    // A jump lasts one frame: the world moves by the random amount, then stops.
    if (HyperLast) ShipSpeed = 0;
    if (hyper) ShipSpeed = randbelow(1024);
    HyperLast = hyper;

    if (sprite == nullptr) sprite = facing ? &ShipLeftSprite : &ShipRightSprite;   // before any life began
    drawsprite(ShipX, row, sprite);
    ShipY = row;
    ShipSprite = sprite;
    ShipFacing = facing;
    moveblip(ShipBlip, ShipX, ShipY);
}

int16_t hitship(int16_t x, int16_t y, int16_t w, int16_t h) {
    if (ShipDying != 0 || ShipGone) return 0;
    // The hit box is the sprite's columns 4..27 and rows 2..6; all sums wrap at 16 bits.
    if (!((int16_t)(x + w) >= (int16_t)(ShipX + 4) && x < (int16_t)(ShipX + 28) &&
          (int16_t)(y + h) >= (int16_t)(ShipY + 2) && y < (int16_t)(ShipY + 7)))
        return 0;
    ShipSpeed = 0;   // the world stops
    ShipDying = 6;
    return 1;
}
