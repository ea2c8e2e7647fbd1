// The desktop front end: a window, audio and input devices. Opens the window,
// powers the PC on with options.machine (in real time) and runs the game
// through the session (frontend/shared/session.h); returns an exit status only
// when it cannot start.
#pragma once
#include "frontend/shared/frontend_options.h"

int desktop_run(const FrontendOptions& options);
