// Host files opened without blocking, and written aside then renamed (see host_file.h).
#include "platform/host_file.h"


#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Set by the platform's DOS layer and the machine (host_file_set_resolver,
// host_file_set_exit_hook): a relative path against the PC's own directory,
// and whether the program's end is the process's.
HostPathResolver g_resolver = nullptr;
std::atomic<HostReadHook> g_read_hook{nullptr};  // set on one thread, read on any
bool g_exit_hook_allowed = true;
bool g_process_signals = true;  // the machine's grant: the file layer may set SIGXFSZ's disposition
std::string resolve(const char* path) { return g_resolver ? g_resolver(path) : std::string(path ? path : ""); }

unsigned g_umask = 022;

int open_pending(const char* path);
void settle();

// Once per process: a write past the file-size limit fails with EFBIG rather
// than killing the program (a host that keeps the process's signals to
// itself blocks SIGXFSZ around the machine's runs instead), and the umask is
// known for new files.
void host_file_setup() {
    static std::once_flag once;
    std::call_once(once, [] {
        const mode_t old = umask(077);
        umask(old);
        g_umask = old;
    });
    static std::atomic<bool> ignored{false};
    if (g_process_signals && !ignored.exchange(true)) signal(SIGXFSZ, SIG_IGN);
}

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISLNK(mode)) return "is a symbolic link";
    if (S_ISFIFO(mode)) return "is a FIFO";
    if (S_ISSOCK(mode)) return "is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
    return "is not a regular file";
}

void set_why(std::string* why, const std::string& text) {
    if (why) *why = text;
}

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kTempDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr size_t kTempLetters = 12;

// ".NAME." before the random letters of a temporary file for path.
std::string temp_stem(const std::string& path) { return "." + base_of(path).substr(0, 200) + "."; }

// A new file of our own beside the target: a random name, O_EXCL so that
// nothing already there (a planted link above all) is opened. It is locked
// while it lives; one removed as stale before our lock came (its link count
// is 0 then) is made again.
int create_temp(const std::string& path, std::string& temp) {
    const std::string stem = directory_of(path) + "/" + temp_stem(path);
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned char bytes[kTempLetters];
        if (getentropy(bytes, sizeof bytes) != 0) return -1;
        std::string name = stem;
        for (unsigned char b : bytes) name += kTempDigits[b % 36];
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
#ifndef __EMSCRIPTEN__
            struct stat st;
            if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0 || st.st_nlink == 0) {
                close(fd);
                continue;
            }
#endif
            temp = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// A written file on disk. A web page's files are in memory, kept in the
// browser by the commit hook: Emscripten's fsync would store the whole file
// system there and wait for it, from the game's thread.
bool sync_file(int fd) {
#ifdef __EMSCRIPTEN__
    (void)fd;
    return true;
#else
    return fsync(fd) == 0;
#endif
}

// After a rename: the directory's new entry on disk. A file system that
// cannot sync a directory (EINVAL) keeps its names its own way.
void sync_directory(const std::string& path) {
#ifdef __EMSCRIPTEN__
    (void)path;
#else
    const int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
#endif
}

// The directory locks of this process: one descriptor per directory, held
// by flock while any write of ours holds it.
struct DirLock {
    int fd = -1;
    int holders = 0;
};
std::mutex g_locks_mutex;
std::map<std::string, DirLock>& dir_locks() {
    static auto* locks = new std::map<std::string, DirLock>;  // used by the syncing thread up to the end
    return *locks;
}

#ifndef __EMSCRIPTEN__
enum class Locked { Yes, No, Refused };

// Locked::No: a directory we may not read cannot be locked, but may still be written to.
Locked lock_take(const std::string& dir, int wait_ms, std::string& why) {
    std::lock_guard<std::mutex> guard(g_locks_mutex);
    auto found = dir_locks().find(dir);
    if (found != dir_locks().end()) {
        found->second.holders++;
        return Locked::Yes;
    }
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES) return Locked::No;
        why = std::strerror(errno);
        return Locked::Refused;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= until) {
            why = error == EWOULDBLOCK ? "another program has been writing it for " + std::to_string(wait_ms) + " ms"
                                       : std::strerror(error);
            close(fd);
            return Locked::Refused;
        }
        usleep(2000);
    }
    dir_locks()[dir] = DirLock{fd, 1};
    return Locked::Yes;
}
#endif

HostLockHook g_lock_hook = nullptr;
HostUnlockHook g_unlock_hook = nullptr;

void lock_give(std::string& dir) {
    if (dir.empty()) return;
    std::lock_guard<std::mutex> guard(g_locks_mutex);
    auto it = dir_locks().find(dir);
    if (it != dir_locks().end() && --it->second.holders == 0) {
        close(it->second.fd);   // and with it the flock
        dir_locks().erase(it);
    }
    dir.clear();
}

void lock_release(HostWrite& w) {
    if (!w.host_locked) {
        lock_give(w.locked);
        return;
    }
    w.host_locked = false;
    if (g_unlock_hook) g_unlock_hook(w.locked);
    w.locked.clear();
}

// Closes and removes the temporary file of a write, keeping its lock.
void drop_temp(HostWrite& w) {
    if (w.file) std::fclose(w.file);
    w.file = nullptr;
    if (!w.temp.empty()) unlink(w.temp.c_str());
    w.temp.clear();
}

// The target may be replaced: absent, or a regular file we may write.
bool target_replaceable(const std::string& path, unsigned* mode, struct stat* old, bool* exists,
                        std::string& why) {
    *exists = false;
    if (lstat(path.c_str(), old) != 0) {
        if (errno == ENOENT) return true;
        why = std::strerror(errno);
        return false;
    }
    *exists = true;
    if (!S_ISREG(old->st_mode)) {
        why = kind_of(old->st_mode);
        return false;
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (mode) *mode = old->st_mode & 0777;
    return true;
}

// A descriptor opened with O_NONBLOCK as a blocking stream, when it is a
// regular file; otherwise it is closed, why and errno say what it was, and
// the result is nullptr.
FILE* regular_stream(int fd, const char* mode, std::string* why) {
    struct stat st {};
    const bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        const int error = stated ? (S_ISDIR(st.st_mode) ? EISDIR : EINVAL) : errno;
        set_why(why, stated ? kind_of(st.st_mode) : std::strerror(error));
        close(fd);
        errno = error;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    if (!f) {
        const int error = errno;
        set_why(why, std::strerror(error));
        close(fd);
        errno = error;
    }
    return f;
}

}  // namespace

FILE* host_open_read(const char* named, HostRead* result, std::string* why) {
    const std::string resolved = resolve(named);  // against the PC's directory
    const char* path = resolved.c_str();
    HostRead dummy;
    HostRead& r = result ? *result : dummy;
    // A file just written is read from its new contents without waiting for the disk.
    if (const int pending = open_pending(path); pending != -1) {
        FILE* f = pending >= 0 ? fdopen(pending, "rb") : nullptr;
        if (!f) {
            set_why(why, std::strerror(errno));
            if (pending >= 0) close(pending);
        }
        r = f ? HostRead::Opened : HostRead::Unreadable;
        if (f)
            if (HostReadHook hook = g_read_hook) hook(resolved, pending);
        return f;
    }
    // O_NONBLOCK: a FIFO with no writer opens at once instead of waiting for one.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat link;
        if (error == ENOENT && lstat(path, &link) == 0) {
            r = HostRead::Unreadable;
            set_why(why, "is a dangling symbolic link");
        } else {
            r = error == ENOENT ? HostRead::Missing : HostRead::Unreadable;
            set_why(why, std::strerror(error));
        }
        errno = error;
        return nullptr;
    }
    FILE* f = regular_stream(fd, "rb", why);
    r = f ? HostRead::Opened : HostRead::Unreadable;
    if (f)
        if (HostReadHook hook = g_read_hook) hook(resolved, fd);
    return f;
}

FILE* host_open_append(const char* named, std::string* why) {
    const std::string resolved = resolve(named);
    const char* path = resolved.c_str();
    host_file_setup();
    settle();
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        set_why(why, errno == ELOOP ? "is a symbolic link" : std::strerror(errno));
        return nullptr;
    }
    return regular_stream(fd, "ab", why);
}

bool host_write_lock(HostWrite& w, const std::string& path, std::string& why, int wait_ms) {
    host_write_abandon(w);
    if (g_lock_hook) {
        const std::string target = resolve(path.c_str());
        if (!g_lock_hook(target, why)) return false;
        w.locked = target;
        w.host_locked = true;
        return true;
    }
#ifndef __EMSCRIPTEN__
    std::string dir = directory_of(path);
    const Locked got = lock_take(dir, wait_ms, why);
    if (got == Locked::Refused) return false;
    if (got == Locked::Yes) w.locked = std::move(dir);
#else
    (void)path, (void)why, (void)wait_ms;   // a web page is the only program at its files
#endif
    return true;
}

bool host_write_begin(HostWrite& w, const std::string& named, std::string& why) {
    const std::string path = resolve(named.c_str());  // against the PC's directory
    host_file_setup();
    drop_temp(w);
    w.path = path;
    w.mode = 0666 & ~g_umask;
    struct stat old;
    bool exists = false;
    if (!target_replaceable(path, &w.mode, &old, &exists, why)) return false;
    if (exists && w.no_replace) {
        why = std::strerror(EEXIST);
        return false;
    }
    const int fd = create_temp(path, w.temp);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    // Root replacing another user's file hands the new one back to its owner.
    if (exists && geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) {
    }
    w.file = fdopen(fd, "wb");
    if (!w.file) {
        why = std::strerror(errno);
        close(fd);
        unlink(w.temp.c_str());
        w.temp.clear();
        return false;
    }
    return true;
}

namespace {

// Writes handed to a thread of their own: each is synced, then renamed over
// its target, so a crash leaves the old file or the new one, never a part.
struct LaterWrite {
    int fd;                  // the written file, flushed and closed but for this
    std::string temp, path;
    bool no_replace;
    std::string locked;      // the directory lock it holds, released after the rename
};
struct LaterWrites {
    std::mutex mutex;        // held for each rename, never for a sync
    std::condition_variable idle;
    std::deque<LaterWrite> items;  // oldest first; the front one is being synced
    std::atomic<int> pending{0};
    std::thread worker;      // runs while there is work, then ends
    bool running = false, exit_hooked = false;
};
LaterWrites& later_writes() {
    static LaterWrites* s = new LaterWrites;  // the thread may outlive static destruction
    return *s;
}
// The host's commit hook, one pointer at a time (a pair would not be lock-free).
std::atomic<HostSync (*)()> g_sync_hook{nullptr};
std::atomic<void (*)(const std::string&)> g_committed_hook{nullptr};

void announce(const std::string& path) {
    if (auto hook = g_committed_hook.load()) hook(path);
}

bool sync_later() {
#ifdef __EMSCRIPTEN__
    return false;   // a web page's files are stored by the front end's worker (IndexedDB)
#else
    const auto hook = g_sync_hook.load();
    return hook && hook() == HostSync::Later;
#endif
}

bool rename_no_replace(const std::string& from, const std::string& to);

// Under the lock: the rename of a synced write, or its removal.
bool rename_later(const LaterWrite& w, bool synced, std::string& why) {
    struct stat old;
    bool exists = false;
    bool ok = synced && (w.no_replace ? rename_no_replace(w.temp, w.path)
                                      : target_replaceable(w.path, nullptr, &old, &exists, why) &&
                                            rename(w.temp.c_str(), w.path.c_str()) == 0);
    if (!ok && why.empty()) why = std::strerror(errno);
    if (!ok) unlink(w.temp.c_str());
    return ok;
}

void say_not_written(const std::string& path, const std::string& why) {
    std::fprintf(stderr, "zarvok: %s; the old file is kept\n", host_write_error(path, why).c_str());
}

// Works until nothing is left, then ends: no thread outlives the writes
// (a process that forks, a test among others, finds only its own).
void later_thread() {
    LaterWrites& s = later_writes();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.items.empty()) {
        LaterWrite w = s.items.front();
        lock.unlock();
        std::string why;
        const bool synced = sync_file(w.fd);
        if (!synced) why = std::strerror(errno);
        lock.lock();
        const bool ok = rename_later(w, synced, why);
        s.items.pop_front();
        s.pending.fetch_sub(1);
        lock.unlock();
        close(w.fd);   // the temporary file's lock, kept up to the rename
        if (ok) sync_directory(w.path);
        lock_give(w.locked);
        if (ok) announce(w.path);
        if (!ok) say_not_written(w.path, why);
        lock.lock();
    }
    s.running = false;
    s.idle.notify_all();
}

// The end of the program waits for the writes handed over, a few seconds at most.
void wait_at_exit() {
    if (host_write_wait_synced_for(kHostExitWait_ms)) return;
    LaterWrites& s = later_writes();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const LaterWrite& w : s.items)
        std::fprintf(stderr, "zarvok: '%s' is still not on disk after %d ms; ending without it, the old file is kept\n",
                     w.path.c_str(), kHostExitWait_ms);
}

void hand_over(LaterWrite w) {
    LaterWrites& s = later_writes();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.exit_hooked && g_exit_hook_allowed) {  // else the host finishes itself (machine_stop)
        std::atexit(wait_at_exit);
        s.exit_hooked = true;
    }
    s.pending.fetch_add(1);
    s.items.push_back(std::move(w));
    if (!s.running) {
        if (s.worker.joinable()) s.worker.join();   // ended, or about to: it needs the lock no more
        s.running = true;
        s.worker = std::thread(later_thread);
    }
}

// A write to path not renamed yet: its file, opened under the lock so that
// the rename cannot come between (the open file is the new one either way).
// -1 when there is none; -2 with errno set when it cannot be opened.
int open_pending(const char* path) {
    LaterWrites& s = later_writes();
    if (s.pending.load() == 0) return -1;
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.items.rbegin(); it != s.items.rend(); ++it) {
        if (it->path != path) continue;
        const int fd = open(it->temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        return fd >= 0 ? fd : -2;
    }
    return -1;
}

// Appending goes to the file under its own name: after every rename.
void settle() {
    if (later_writes().pending.load() > 0) host_write_wait_synced();
}

bool rename_no_replace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
#else
    // A web page's file system has no other writer: a look first is enough.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
#endif
}
}  // namespace

bool host_write_commit(HostWrite& w, std::string& why, bool keep_open) {
    if (!w.file || w.temp.empty()) {
        why = "nothing is being written";
        return false;
    }
    const int fd = fileno(w.file);
    errno = 0;
    bool ok = std::fflush(w.file) == 0 && !std::ferror(w.file);
    // Every write error is seen here; only the wait for the disk may go aside.
    bool later = ok && !keep_open && !w.host_locked && sync_later();
    if (ok && !keep_open && !later) ok = sync_file(fd);
    ok = ok && fchmod(fd, w.mode) == 0;
    // The descriptor that keeps the temporary file locked up to its rename
    // (and that the thread syncs).
    int kept = -1;
    if (ok && !keep_open) {
        kept = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (kept < 0 && later) {
            later = false;
            ok = sync_file(fd);   // no descriptor to spare: synced here
        }
    }
    if (!ok) {
        why = errno ? std::strerror(errno) : "write error";
        host_write_abandon(w);
        return false;
    }
    if (!keep_open) {
        FILE* f = w.file;
        w.file = nullptr;
        if (std::fclose(f) != 0) {
            why = std::strerror(errno);
            if (kept >= 0) close(kept);
            host_write_abandon(w);
            return false;
        }
    }
    // Looked at again: something may have been put there while we wrote.
    why.clear();
    struct stat old;
    bool exists = false;
    if (later) {
        // The thread looks once more, after the sync, and says so on standard
        // error if the rename cannot be made then.
        const bool taken = w.no_replace && lstat(w.path.c_str(), &old) == 0;
        if (taken) why = std::strerror(EEXIST);
        if (taken || (!w.no_replace && !target_replaceable(w.path, nullptr, &old, &exists, why))) {
            close(kept);
            host_write_abandon(w);
            return false;
        }
        hand_over(LaterWrite{kept, w.temp, w.path, w.no_replace, std::move(w.locked)});
        w.locked.clear();
        w.temp.clear();
        return true;
    }
    const bool moved = w.no_replace ? rename_no_replace(w.temp, w.path)
                                    : target_replaceable(w.path, nullptr, &old, &exists, why) &&
                                          rename(w.temp.c_str(), w.path.c_str()) == 0;
    if (!moved) {
        if (why.empty()) why = std::strerror(errno);
        if (kept >= 0) close(kept);
        host_write_abandon(w);
        return false;
    }
    if (kept >= 0) close(kept);
    w.temp.clear();
    sync_directory(w.path);
    // Announced under the lock: a host stores the file before another takes it.
    if (!keep_open) announce(w.path);
    lock_release(w);
    return true;
}

void host_write_set_commit_hook(HostCommitHook hook) {
    g_sync_hook = hook.sync;
    g_committed_hook = hook.committed;
}
void host_write_set_lock_hooks(HostLockHook take, HostUnlockHook give) {
    g_lock_hook = take;
    g_unlock_hook = give;
}

void host_write_wait_synced() {
    LaterWrites& s = later_writes();
    std::unique_lock<std::mutex> lock(s.mutex);
    s.idle.wait(lock, [&] { return !s.running; });
    if (s.worker.joinable()) s.worker.join();
}

bool host_write_wait_synced_for(int wait_ms) {
    LaterWrites& s = later_writes();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.idle.wait_for(lock, std::chrono::milliseconds(wait_ms), [&] { return !s.running; })) return false;
    if (s.worker.joinable()) s.worker.join();
    return true;
}

void host_write_abandon(HostWrite& w) {
    drop_temp(w);
    lock_release(w);
}

int host_remove_stale_temps(const std::string& path) {
    const std::string dir = directory_of(path), stem = temp_stem(path);
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != stem.size() + kTempLetters || name.compare(0, stem.size(), stem) != 0 ||
            name.find_first_not_of(kTempDigits, stem.size()) != std::string::npos)
            continue;
        const std::string p = dir + "/" + name;
        // Never through a link, never a FIFO; a writer's lock keeps its file.
        const int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st, now;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(p.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev &&
            unlink(p.c_str()) == 0)
            removed++;
        close(fd);
    }
    closedir(d);
    return removed;
}

bool host_write_file(const std::string& path, const void* data, size_t size, std::string& why) {
    HostWrite w;
    if (!host_write_begin(w, path, why)) return false;
    if (size > 0 && std::fwrite(data, 1, size, w.file) != size) {
        why = std::strerror(errno);
        host_write_abandon(w);
        return false;
    }
    return host_write_commit(w, why);
}

std::string host_write_error(const std::string& path, const std::string& why) {
    return "cannot write '" + path + "': " + why;
}

void host_write_finish() { wait_at_exit(); }

void host_file_set_resolver(HostPathResolver resolver) { g_resolver = resolver; }
void host_file_set_read_hook(HostReadHook hook) { g_read_hook = hook; }
void host_file_set_exit_hook(bool allowed) { g_exit_hook_allowed = allowed; }
void host_file_set_process_signals(bool allowed) { g_process_signals = allowed; }
