// A 48 kHz mono 16-bit WAV file filled from the speaker as the machine runs.
// Samples stream to the file; the header's sizes are set when it is finished.
#pragma once
#include <string>

// Opens the file and starts rendering at the machine's present time.
bool wav_open(const std::string& path, std::string& error);
// Renders the speaker's events up to the machine's present time.
void wav_update();
// Renders the last events, completes the header and closes the file.
void wav_finish();
