// How the browser edition starts and stops the game: the game owns the loop
// and yields to the page through Asyncify (the other front ends drive the
// console instead, frontend/shared/console.h).
//
//   session_power_on(config)     a fresh emulated PC
//   (the front end opens its window, sound device, files ...)
//   session_run(frontend)        the game runs; frontend.service() at every
//                                service point of the machine (about 1 ms)
//     session_quit()             from service(): the orderly quit, as closing
//                                the window; at the next service point the game
//                                leaves as Esc does, through its exit list
//     frontend.finish()          as the process ends, after the game's own exit
//                                functions (which may still draw and sound)
//
// A front end is a SessionFrontend and a main that calls these three; it needs
// nothing from the game or the toolkit.
#pragma once
#include "platform/machine.h"

class SessionFrontend : public Frontend {
public:
    // Once, at the process's end: flush what was captured, close devices.
    virtual void finish() {}
};

// Powers the PC on with config. Call once, before session_run.
void session_power_on(const MachineConfig& config);
// Runs the game with frontend until the program ends; frontend must live until
// then.
[[noreturn]] void session_run(SessionFrontend& frontend);
// Asks for the orderly quit; repeated asks are one.
void session_quit();
