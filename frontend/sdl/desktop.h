// The desktop front end: a window, audio and input devices. Opens the window,
// powers the PC on with options.machine and drives its console in real time
// (frontend/shared/console.h) until the program ends: its exit status, or 1
// or 2 after a message when it cannot start. A chain the program asks for
// replaces the process once the window and sound are closed.
#pragma once
#include "frontend/shared/frontend_options.h"

int desktop_run(const FrontendOptions& options);
