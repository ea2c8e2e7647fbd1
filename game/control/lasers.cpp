// Laser fire: beams shoot from the ship's nose, grow longer and faster as they
// fly, fray toward the tail and expire once the head is far from the ship.
#include "game/control/game.h"
#include "toolkit/display/kbd.h"
#include "toolkit/services/joy.h"

uint16_t LaserColor;
int16_t LaserColorStep;
uint16_t FireLatch;

void lasersreset() {
    LaserColor = 0;
    LaserColorStep = 0;
    FireLatch = 0;
}

void updatelasers() {
    // All beams share one colour, running 48..63 and back.
    LaserColor = (uint16_t)(LaserColor + LaserColorStep);
    if ((int16_t)LaserColor < 48) {
        LaserColor = 48;
        LaserColorStep = 1;
    } else if ((int16_t)LaserColor > 63) {
        LaserColor = 63;
        LaserColorStep = -1;
    }

    // One shot per press: holding the trigger fires no more.
    uint16_t request = 0;
    if ((JoystickOn && (JoyButtons & 0x10) == 0) || (KeyState[SC_SPACE] & 1)) {
        if (!FireLatch) request = 1;
        FireLatch = 1;
    } else {
        FireLatch = 0;
    }

    for (int16_t i = 0; i < LaserMax; i++) {
        noisetick();
        ObjectRecord* b = &LaserTable[i];
        if (b->flag == 2) b->flag = 0;   // it was drawn for the last time in the previous frame
        if (b->flag == 0) {
            if (ShipDying != 0) continue;
            if (request) {
                request = 0;
                b->x = (int16_t)(ShipX + 16);
                b->dx = (int16_t)(ShipFacing == 0 ? ShipSpeed + 24 : ShipSpeed - 24);
                b->y = (int16_t)(ShipY + 6);
                b->dy = 0;
                b->count = (int16_t)(b->dx < 0 ? -b->dx : b->dx);
                b->flag = 1;
                soundlaser();
            }
        }
        if (b->flag == 0) continue;

        int16_t head = (int16_t)((b->x + b->dx - ShipSpeed) & 1023);
        int16_t row = (int16_t)(b->y + b->dy);
        int16_t back = b->dx > 0 ? -1 : 1;   // toward the ship
        // The first 25 pixels always show; pixel j beyond them with chance 25 / (j + 1).
        // The draws come first, a batch at a time; then the pixels of the batch
        // that fall inside the playfield go straight to the beam's row. All
        // beams share one colour, so their order on the row does not matter.
        uint8_t* line = (uint16_t)row < (uint16_t)PlayHeight ? PlayBuffer + row * PlayWidth : nullptr;
        const int16_t headcolumn = (int16_t)(head - CameraX);
        const uint8_t colour = (uint8_t)LaserColor;
        // Pixel j lies at headcolumn + j * back: the j inside the playfield.
        const int16_t jfirst = back > 0 ? (int16_t)-headcolumn : (int16_t)(headcolumn - PlayWidth + 1);
        const int16_t jlast = back > 0 ? (int16_t)(PlayWidth - 1 - headcolumn) : headcolumn;
        int16_t draws[64];
        for (int16_t j0 = 0; j0 < b->count; j0 = (int16_t)(j0 + 64)) {
            const int16_t n = (int16_t)(b->count - j0 < 64 ? b->count - j0 : 64);
            dos_rand_n(draws, n);
            if (line == nullptr) continue;
            const int16_t from = jfirst > j0 ? jfirst : j0;
            const int16_t to = jlast < j0 + n - 1 ? jlast : (int16_t)(j0 + n - 1);
            if (from > to) continue;
            // Which of the batch show (a draw of 0..32767 that times j + 1 is
            // below 25 * 32768), as a mask, not a branch: the draws are random
            // and branches would miss.
            uint8_t shown[64];
            for (int16_t k = 0; k < n; k++)
                shown[k] = (uint8_t)-(uint8_t)((int32_t)draws[k] * (j0 + k + 1) < 25 * 32768);
            uint8_t* pixel = line + headcolumn;
            if (back > 0) {
                for (int16_t j = from; j <= to; j++)
                    pixel[j] = (uint8_t)((pixel[j] & ~shown[j - j0]) | (colour & shown[j - j0]));
            } else {
                for (int16_t j = from; j <= to; j++)
                    pixel[-j] = (uint8_t)((pixel[-j] & ~shown[j - j0]) | (colour & shown[j - j0]));
            }
        }
        b->count = (int16_t)(b->count + 16);
        b->dx = (int16_t)(b->dx > 0 ? b->dx + 2 : b->dx - 2);
        b->x = head;
        b->y = row;
        int16_t distance = (int16_t)(b->x - ShipX);
        if (distance < 0) distance = (int16_t)-distance;
        if (distance > 293) b->flag = 2;
    }
    // A request left over with all slots busy is dropped.
}
