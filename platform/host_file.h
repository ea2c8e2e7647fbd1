// Files of the host, opened so that nothing found at a path can hang the
// program, redirect a write or cost an old file:
// - reading never blocks (a FIFO opens at once) and takes regular files only;
// - a written file is made under a fresh random name beside its target, with
//   O_EXCL so no planted link is followed, then renamed over the target, which
//   is only ever a regular file we may write; a failed write (full disk, file
//   size limit) removes the fresh file and leaves the old one as it was;
// - appending never follows a symlink and takes regular files only.
// SIGXFSZ is ignored from the first write on, so an over-long write fails
// with EFBIG instead of ending the program; a host that does not grant the
// process's signals (grants.process_signals) blocks it around the PC's runs.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

enum class HostRead { Opened, Missing, Unreadable };

// Opens a regular file for reading. Missing only when nothing at all lies at
// the path; anything that is there but cannot be read (no permission, I/O
// error, too many open files, a dangling link, a FIFO, device, socket or
// directory) is Unreadable, with why set to the reason when why is given.
FILE* host_open_read(const char* path, HostRead* result = nullptr, std::string* why = nullptr);

// Opens a regular file to append to, created (0666 less the umask) when
// absent; nullptr for a symlink, a special file or an error, with why set.
FILE* host_open_append(const char* path, std::string* why = nullptr);

// A file being written under a temporary name in its target's directory.
struct HostWrite {
    FILE* file = nullptr;   // write through this between begin and commit
    std::string path;       // the target
    std::string temp;       // the temporary name ("" once renamed or removed)
    unsigned mode = 0666;   // permission bits the file gets: the old file's, or 0666 less the umask
    bool no_replace = false;  // set before begin: fail rather than replace anything at the target
};

// Starts a write. Refused, with why set, when the target exists and is not a
// regular file (a symlink included), when it exists and we may not write it,
// or when its directory takes no new file.
bool host_write_begin(HostWrite& w, const std::string& path, std::string& why);
// Flushes, syncs and renames the file over its target. keep_open leaves
// w.file open for more writes to the file under its own name (a log).
// On failure the temporary file is removed and the target is untouched.
bool host_write_commit(HostWrite& w, std::string& why, bool keep_open = false);
// Drops the write: closes and removes the temporary file. Safe to call twice.
void host_write_abandon(HostWrite& w);

// The whole file in one go: begin, write, commit.
bool host_write_file(const std::string& path, const void* data, size_t size, std::string& why);

// For writes made on the calling thread from now on (a program that runs in
// real time): the commit sees every write error, then leaves the sync and the
// rename to a thread of its own, where a busy disk may take a tenth of a
// second. The old file stays in place until the new one is on disk. A rename
// that cannot be made then (something put at the target meanwhile, a failed
// sync) removes the new file and says so on standard error. A read opened
// meanwhile gets the new contents at once; an append waits for the renames.
void host_write_sync_later(bool on);
// Returns when every write handed over so far is renamed or dropped (at the
// latest when the program exits).
void host_write_wait_synced();

// Called with the target's path once a whole write of it is in place under its
// own name (renamed): the host keeps the file elsewhere too (a web page's
// storage). A write synced later announces from the syncing thread.
using HostCommitHook = void (*)(const std::string& path);
void host_write_set_commit_hook(HostCommitHook hook);

// "cannot write 'PATH': WHY", the message the front ends print.
std::string host_write_error(const std::string& path, const std::string& why);
