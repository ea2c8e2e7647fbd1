// What the fuzz targets share: a machine to run on and a scratch directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Powers a quiet headless machine on and makes a fresh scratch directory (in
// memory when /dev/shm is there, so writes cost no disk); returns its path.
std::string fuzz_start();
void fuzz_write(const std::string& path, const uint8_t* data, size_t size);
std::string fuzz_read(const std::string& path);
// Stops the run as a crash, with what went wrong.
[[noreturn]] void fuzz_fail(const char* what);
