// A script's pictures of the machine as it is now: `shot` and `dump`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The dump's layout: "ZVKDUMP1", the mode, the 768 DAC bytes, the 64,000
// frame-buffer bytes, text page 0 at B800h and the 4,000 bytes at B000h, then
// the tick count since start-up (32-bit little-endian).
constexpr size_t kDumpModeAt = 8;
constexpr size_t kDumpDacAt = 9;
constexpr size_t kDumpFrameBufferAt = kDumpDacAt + 768;
constexpr size_t kDumpColourTextAt = kDumpFrameBufferAt + 64000;
constexpr size_t kDumpMonoTextAt = kDumpColourTextAt + 4000;
constexpr size_t kDumpTicksAt = kDumpMonoTextAt + 4000;
constexpr size_t kDumpBytes = kDumpTicksAt + 4;

// A PNG of what the monitor shows (screen_picture.h). False with error set on failure.
bool capture_shot(const std::string& path, std::string& error);
bool capture_dump(const std::string& path, std::string& error);
// The dump's bytes, as capture_dump writes them.
std::vector<uint8_t> capture_dump_bytes();
