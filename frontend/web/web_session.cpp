#include "frontend/web/web_session.h"

#include <cstdlib>

#include "game/control/game.h"
#include "toolkit/display/ab.h"

namespace {

SessionFrontend* g_frontend = nullptr;

void finish_frontend() {
    if (g_frontend) g_frontend->finish();
}

// The game's own way out, as Esc at the title takes it.
void orderly_quit() { ab_exit(AB_QUIT); }

}  // namespace

void session_power_on(const MachineConfig& config) { zvk_reset(config); }

void session_run(SessionFrontend& frontend) {
    g_frontend = &frontend;
    // Registered before the game's exit functions, so it runs after them.
    std::atexit(finish_frontend);
    machine_set_frontend(&frontend);
    machine_set_quit_hook(orderly_quit);
    zvk_main();
}

void session_quit() { machine_request_quit(); }
