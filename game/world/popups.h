// Score pop-ups: small rising labels showing 500 or 1000.
#pragma once
#include <cstdint>

void newpopup(int16_t x, int16_t y, int16_t kind);
void updatepopups();
