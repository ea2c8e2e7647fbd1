// The desktop front end: a window, audio and input devices. Starts the
// machine with options.machine, installs itself as the front end and the
// orderly quit, and runs the game; returns an exit status only when it cannot
// start.
#pragma once
#include "frontend/shared/frontend_options.h"

int desktop_run(const FrontendOptions& options);
