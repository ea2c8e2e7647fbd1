// Loaded with LD_PRELOAD by the kill and signal scenarios: every fsync and fdatasync first
// appends the synced file's path as a line to $SLOW_FSYNC_MARK (when set), then waits
// $SLOW_FSYNC_MS milliseconds, so a save lasts long enough to be interrupted when chosen.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static void slow_down(int synced) {
    const char* mark = getenv("SLOW_FSYNC_MARK");
    if (mark) {
        char link[64], line[4096];
        snprintf(link, sizeof link, "/proc/self/fd/%d", synced);
        ssize_t n = readlink(link, line, sizeof line - 1);
        if (n < 0) n = 0;
        line[n++] = '\n';
        int fd = open(mark, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, line, (size_t)n) < 0) {
            }
            close(fd);
        }
    }
    const char* ms = getenv("SLOW_FSYNC_MS");
    usleep((useconds_t)(ms ? atoi(ms) : 100) * 1000u);
}

int fsync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    slow_down(fd);
    return real(fd);
}

int fdatasync(int fd) {
    static int (*real)(int);
    if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    slow_down(fd);
    return real(fd);
}
