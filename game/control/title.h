// The title screen between games and the frame of the game screen.
#pragma once

void titlescreen();
void setupscreen();
