// Score pop-ups: labels showing 500 or 1000 that rise one row a frame for
// eleven frames, their leading digits flickering through four colours.
#include <array>

#include "game/control/game.h"
#include "game/world/world.h"

namespace {

constexpr int LabelHeight = 5;

// "C" is the cycling colour, "9" colour 9, " " transparent.
constexpr const char* Label500[LabelHeight] = {
    "CCC 999 999",
    "C   9 9 9 9",
    "CCC 9 9 9 9",
    "  C 9 9 9 9",
    "CCC 999 999",
};
constexpr const char* Label1000[LabelHeight] = {
    "C CCC 999 999",
    "C C C 9 9 9 9",
    "C C C 9 9 9 9",
    "C C C 9 9 9 9",
    "C CCC 999 999",
};

template <int W>
constexpr std::array<uint8_t, W * LabelHeight> paint(const char* const (&rows)[LabelHeight], uint8_t cycling) {
    std::array<uint8_t, W * LabelHeight> pixels{};
    for (int r = 0; r < LabelHeight; r++)
        for (int c = 0; c < W; c++) pixels[r * W + c] = rows[r][c] == 'C' ? cycling : rows[r][c] == '9' ? 9 : 0;
    return pixels;
}

constexpr std::array<uint8_t, 55> Pixels500[4] = {paint<11>(Label500, 71), paint<11>(Label500, 95),
                                                  paint<11>(Label500, 119), paint<11>(Label500, 15)};
constexpr std::array<uint8_t, 65> Pixels1000[4] = {paint<13>(Label1000, 55), paint<13>(Label1000, 183),
                                                   paint<13>(Label1000, 15), paint<13>(Label1000, 119)};

const Sprite LabelSprites[2][4] = {
    {{11, 5, Pixels500[0].data()}, {11, 5, Pixels500[1].data()}, {11, 5, Pixels500[2].data()},
     {11, 5, Pixels500[3].data()}},
    {{13, 5, Pixels1000[0].data()}, {13, 5, Pixels1000[1].data()}, {13, 5, Pixels1000[2].data()},
     {13, 5, Pixels1000[3].data()}},
};

}  // namespace

void newpopup(int16_t x, int16_t y, int16_t kind) {
    for (int16_t i = 0; i < PopupMax; i++) {
        ObjectRecord& p = PopupTable[i];
        if (p.flag != 0) continue;
        p.flag = 1;
        p.x = x;
        p.y = (int16_t)(y - 5);
        p.dx = 0;
        p.dy = -1;
        p.type = (uint8_t)kind;
        p.timer = 10;   // frame keeps its old value
        return;
    }
}

void updatepopups() {
    for (int16_t i = 0; i < PopupMax; i++) {
        ObjectRecord& p = PopupTable[i];
        if (p.flag == 0) continue;
        p.timer--;
        if (p.timer < 0) p.flag = 0;   // drawn once more all the same
        // Labels stay put in the view: no scroll term.
        p.x = (int16_t)((p.x + p.dx) & 1023);
        p.y = (int16_t)(p.y + p.dy);
        p.frame++;
        drawsprite(p.x, p.y, &LabelSprites[p.type == 2 ? 1 : 0][p.frame & 3]);
    }
}
