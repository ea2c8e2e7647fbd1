// The header of a desktop recording (--record): what the run depended on
// besides its input, so that a replay or a render plays the same game or
// says why it cannot.
//
//   # Zarvok input, recorded by zarvok VERSION
//   # ...how to play it back...
//   # recorded-with start-time 1994-06-15T12:00:00
//   # recorded-with heap 460800
//   # recorded-with ems yes
//   # recorded-with env PXVSOUND=0          (or: env PXV_JOYSTICK unset)
//
// A script without the first line (written by hand) has no header and plays
// as it is.
#pragma once
#include <string>
#include <vector>

#include "platform/machine.h"

// The environment variables the game reads as its settings.
extern const char* const kRecordingEnvironment[6];

// The header's lines, without their "# ".
std::vector<std::string> recording_header(const MachineConfig& config);

// Which PC settings the command line gave.
struct RecordingGiven {
    bool start_time = false, heap = false, ems = false;
};

// Checks the header of the script file at path against this program and its
// environment. The PC settings the command line left out are taken from the
// header into config; one given differently, another version or another
// environment is an error (error set, false). True for a script without a
// header, or one that cannot be read (the script's own check reports that).
bool recording_check(const std::string& path, MachineConfig& config, const RecordingGiven& given,
                     std::string& error);

// A calendar time (seconds since 1970, local time counted as UTC) as
// YYYY-MM-DDTHH:MM:SS.
std::string recording_calendar_text(int64_t s);
