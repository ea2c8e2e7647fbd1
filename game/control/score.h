// Score, bonus ships and bombs, and the status lines.
#pragma once
#include <cstdint>

void addscore(int32_t points);
void drawstatus();
