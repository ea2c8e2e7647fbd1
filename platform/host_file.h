// Files of the host, opened so that nothing found at a path can hang the
// program, redirect a write or cost an old file:
// - reading never blocks (a FIFO opens at once) and takes regular files only;
// - a written file is made under a fresh random name beside its target, with
//   O_EXCL so no planted link is followed, then renamed over the target, which
//   is only ever a regular file we may write; a failed write (full disk, file
//   size limit) removes the fresh file and leaves the old one as it was;
// - appending never follows a symlink and takes regular files only.
// - the temporary file is locked (flock) while it is written, so a stale one
//   (its writer killed) is known by a lock that can be taken;
// - after the rename the directory is synced, so the new name survives a
//   power cut.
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
    std::string locked;     // the directory whose lock this write holds ("" for none)
    bool host_locked = false;  // the lock is the host's (host_write_set_lock_hooks); locked names the target
};

// Takes the lock of path's directory (flock on the directory), for a write
// that re-reads its target first and must not lose another program's write
// made meanwhile. Writes of this process share the lock; another process
// waits for it, up to wait_ms, after which the lock is refused with why set.
// A lock dies with its holder: there is no stale lock. Released by the
// commit once the file is renamed (on the syncing thread when the commit hook
// says HostSync::Later), or by the abandon.
bool host_write_lock(HostWrite& w, const std::string& path, std::string& why, int wait_ms = 3000);

// Starts a write (keeping a lock taken before). Refused, with why set, when the target exists and is not a
// regular file (a symlink included), when it exists and we may not write it,
// or when its directory takes no new file.
bool host_write_begin(HostWrite& w, const std::string& path, std::string& why);
// Flushes, syncs and renames the file over its target. keep_open leaves
// w.file open for more writes to the file under its own name (a log).
// On failure the temporary file is removed and the target is untouched.
bool host_write_commit(HostWrite& w, std::string& why, bool keep_open = false);
// Drops the write: closes and removes the temporary file, releases the lock.
// Safe to call twice.
void host_write_abandon(HostWrite& w);

// The whole file in one go: begin, write, commit.
bool host_write_file(const std::string& path, const void* data, size_t size, std::string& why);

// How a commit of a whole file finishes: synced and renamed on the writing
// thread, or (Later, for a program that runs in real time) with every write
// error seen at once and the sync and the rename left to a thread of this
// module's own, where a busy disk may take a tenth of a second. The old file
// stays in place until the new one is on disk. A rename that cannot be made
// then (something put at the target meanwhile, a failed sync) removes the new
// file and says so on standard error. A read opened meanwhile gets the new
// contents at once; an append waits for the renames. A web page's build has
// no such thread: there every commit syncs now.
enum class HostSync { Now, Later };
// The host's part in every commit (host_write_set_commit_hook), both optional:
struct HostCommitHook {
    // Asked on the writing thread as a whole file is committed; none: Now.
    HostSync (*sync)() = nullptr;
    // Called with the target's path once the file is in place under its own
    // name: the host keeps it elsewhere too (a web page's storage). For a
    // write synced later, from the syncing thread.
    void (*committed)(const std::string& path) = nullptr;
};
// Returns when every write handed over so far is renamed or dropped (at the
// latest when the program exits).
void host_write_wait_synced();
// The same, for at most wait_ms; false when writes are still being synced.
// The program's exit waits so, for kHostExitWait_ms, and then says on
// standard error which file it ends without (the old one stays whole).
bool host_write_wait_synced_for(int wait_ms);
constexpr int kHostExitWait_ms = 5000;
// That wait, with its message, for a host that ends the program itself.
void host_write_finish();

// Removes what killed writes left beside path: files named as this module
// names its temporary files for path (".NAME." and 12 letters or digits),
// regular, and not locked by a writer. Returns how many were removed.
int host_remove_stale_temps(const std::string& path);

// How a path the program names becomes the host's (the DOS layer's current
// directory); by default unchanged.
using HostPathResolver = std::string (*)(const char* path);
void host_file_set_resolver(HostPathResolver resolver);
// Called with the path (as resolved) and the descriptor of each file
// host_open_read opens, before anything is read from it: a host that keeps
// what the program read (pread leaves the file's offset alone). nullptr for none.
using HostReadHook = void (*)(const std::string& path, int fd);
void host_file_set_read_hook(HostReadHook hook);
// Whether writes still being synced may hook the process's exit to be waited
// for; a host that ends the program itself (machine_stop) says no.
void host_file_set_exit_hook(bool allowed);
// Whether the file layer may ignore SIGXFSZ for the process (the machine's
// grants.process_signals, set at power-on).
void host_file_set_process_signals(bool allowed);
// The host's commit hook, for the whole process; {} for none.
void host_write_set_commit_hook(HostCommitHook hook);
// A host whose files are shared with programs that take no flock (a web page's
// other tabs, through the browser's storage): host_write_lock takes the host's
// lock in place of the directory's, and the host brings the target up to date
// from its storage first, so the re-read sees the newest file. The lock is given
// back after the commit has been announced, or by the abandon. A write holding
// it is synced and renamed on the calling thread.
using HostLockHook = bool (*)(const std::string& path, std::string& why);
using HostUnlockHook = void (*)(const std::string& path);
void host_write_set_lock_hooks(HostLockHook take, HostUnlockHook give);

// "cannot write 'PATH': WHY", the message the front ends print.
std::string host_write_error(const std::string& path, const std::string& why);
