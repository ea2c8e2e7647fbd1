// A long clip rendered in parts at once. The run is a pure function of its
// input, so each part is a run of its own from power-on, flat out to where its
// part begins and encoded from there: one process a core, each in a scratch
// directory of its own (the game's files copied in, so every part plays the
// same game), the sound rendered whole by one more. The parts are then joined
// into the file by stream copy.
//
//   fork ──> part k: --from t_k --to t_k+1, pictures only ──┐
//        ──> the sound: the whole clip, no pictures ────────┼──> video_join ──> --video FILE
//   the parent: progress from the parts, then the join ─────┘
#pragma once
#include "frontend/shared/frontend_options.h"

// Renders options.clip in parts when it is long enough and there are cores
// for it, each part through run (the headless front end, which returns only
// when its run cannot start). Returns the exit status, or -1 when the clip is
// better rendered in one run.
int video_split_render(const FrontendOptions& options, int (*run)(const FrontendOptions&));
