// Game control: the game variables, start-up, the main cycle and the frame loop.
// The per-module headers included at the end declare the rest of game control.
#pragma once
#include <cstdint>

#include "game/world/world.h"
#include "platform/dos.h"
#include "platform/machine.h"

// Per-game values, reset by initgame before every game.
extern int32_t Score;
extern uint16_t Ships;        // ships left, counting the one in play
extern uint16_t Bombs;        // smart bombs left
extern int32_t NextBonus;     // score of the next bonus ship and bomb
extern int32_t BonusStep;
extern uint16_t WaveActive;   // 0: set up a new wave at the end of this frame
extern uint16_t Wave;
extern uint16_t GameOver;
// Consecutive frames whose alien check found AlienCount 0.
extern uint16_t QuietFrames;

// shell_to_dos options of F9: save and restore the screen and the palette.
constexpr uint16_t ShellKeepScreen = 33;

// A random number 0..n-1 from the run-time library's one generator.
inline int16_t randbelow(int16_t n) { return (int16_t)((int32_t)dos_rand() * n / 32768); }

// reset.cpp: the whole program back to its power-on state, the machine first,
// then the toolkit, then the game. Every start of the program goes through it.
void zvk_reset(const MachineConfig& config);

// main.cpp: the program's entry point never returns.
[[noreturn]] void zvk_main();
void gamereset();        // power-on state of the per-game values
void initonce();
void initgame();
void checkguards();

// frameloop.cpp: one game, one frame at a time.
void frameloopreset();   // power-on state: no quiet frames counted
void playgame();
void startgame();        // before the first frame
void updateframe();      // a frame's clear and updates, without the wave, ship and key steps
uint16_t gameframe();    // one frame; non-zero when the game is over
void bonustally();       // the wave-end count of surviving humans
void pauseloop();
void gameover();         // the hand-off to the high-score screens
void helpviewer();       // speaker off, then the help text

#include "game/control/lasers.h"
#include "game/control/score.h"
#include "game/control/ship.h"
#include "game/control/sounds.h"
#include "game/control/title.h"
#include "game/control/waves.h"
