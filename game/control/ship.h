// The player's ship and the camera. The ship stays at world x 423; the world
// moves past it by minus ShipSpeed every frame.
#pragma once
#include <cstdint>

#include "game/world/world.h"

extern int16_t ShipX;
extern int16_t ShipY;
extern int16_t ShipSpeed;     // -10..10 while steering; positive flies right
extern int16_t ShipClimb;     // -4, 0 or +4 this frame
extern uint16_t ShipFacing;   // 0 right, 1 left
extern const Sprite* ShipSprite;
extern int16_t ShipDying;     // death countdown; 0 while whole
extern uint16_t ShipGone;     // exploded, not on the playfield
extern int16_t CameraX;       // world x of the playfield's left column
extern int16_t ShipBlip;     // the ship's scanner blip
extern uint16_t BombBlast;    // a smart bomb detonates this frame
extern uint16_t ThrustIdle;
extern uint16_t HyperLast;
extern uint16_t BombLatch;
extern uint16_t JoystickOn;
extern const Sprite ShipRightSprite;
extern const Sprite ShipLeftSprite;
extern Sprite DyingSprite;

void shipreset();   // power-on state: every ship value 0, no dying picture
void movecamera();
void moveship();
int16_t hitship(int16_t x, int16_t y, int16_t w, int16_t h);
