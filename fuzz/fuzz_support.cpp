/*
 * Gives the fuzz targets a started machine, a scratch directory, and whole-file writes and reads;
 * failed setup or writing ends in fuzz_fail, which aborts.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/machine.h"

std::string fuzz_start() {
    MachineConfig config;
    config.start_time_s = kFixedStartTimeS;
    config.echo_console = false;
    machine_start(config);
    std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/zvkfuzzXXXXXX" : "/tmp/zvkfuzzXXXXXX";
    // mkdtemp replaces the six X's inside dir itself, so dir then holds the real path.
    if (!mkdtemp(dir.data())) fuzz_fail("no scratch directory");
    return dir;
}

void fuzz_write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    // Zero bytes skip fwrite and leave an empty file; fclose is checked because buffered bytes may
    // fail only there.
    if (!f || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) fuzz_fail("cannot write");
}

std::string fuzz_read(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    // An unopenable file reads the same as an empty one.
    if (!f) return bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}
