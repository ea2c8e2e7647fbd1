// Pictures of the machine as it is now: a PNG of what the monitor shows
// (320 x 200 in mode 13h, 720 x 400 in text mode) and the raw display dump
// ("ZVKDUMP1", mode, DAC, frame buffer, both text screens, tick count).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

bool snapshot_write_shot(const std::string& path, std::string& error);
bool snapshot_write_dump(const std::string& path, std::string& error);
// The dump's bytes, as snapshot_write_dump writes them.
std::vector<uint8_t> snapshot_dump_bytes();
