// Host files: what the reader calls missing, and what a replacing write keeps of the old file.
// Every file of the program in every hostile place is tests/hostile_files.py.
#include "platform/host_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class HostFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zvk-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static std::string text(const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
    fs::path dir_;
};

TEST_F(HostFile, OnlyAnEmptyPlaceIsMissing) {
    struct Case {
        const char* name;
        HostRead result;
        const char* why;
    };
    std::ofstream(path("file")) << "text";
    fs::create_symlink(path("nowhere"), path("dangling"));
    fs::create_directory(path("dir"));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    const Case cases[] = {
        {"file", HostRead::Opened, ""},
        {"absent", HostRead::Missing, "No such file or directory"},
        {"absent-dir/file", HostRead::Missing, "No such file or directory"},
        {"file/below", HostRead::Unreadable, "Not a directory"},
        {"dangling", HostRead::Unreadable, "is a dangling symbolic link"},
        {"dir", HostRead::Unreadable, "is a directory"},
        {"fifo", HostRead::Unreadable, "is a FIFO"},
    };
    for (const Case& c : cases) {
        HostRead result = HostRead::Opened;
        std::string why;
        FILE* f = host_open_read(path(c.name).c_str(), &result, &why);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(f != nullptr, c.result == HostRead::Opened) << c.name;
        if (f) std::fclose(f);
    }
}

size_t open_descriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Read as the program reads it: an open waits for the writes handed over.
std::string host_text(const std::string& p) {
    FILE* f = host_open_read(p.c_str());
    if (!f) return "(unreadable)";
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
}

// The files the commit hook was told of, and whether on the writing thread.
std::mutex g_stored_mutex;
std::vector<std::pair<std::string, bool>> g_stored;
std::thread::id g_writer;
void stored(const std::string& p) {
    std::lock_guard<std::mutex> lock(g_stored_mutex);
    g_stored.emplace_back(fs::path(p).filename().string(), std::this_thread::get_id() == g_writer);
}

// Synced, then renamed: on the calling thread, or (the commit hook says Later:
// the desktop) on a thread of its own, which then tells the hook.
TEST_F(HostFile, AReplacedFileKeepsItsPermissionsAndOwner) {
    struct Restore {
        ~Restore() {
            host_write_wait_synced();
            host_write_set_commit_hook({});
        }
    } restore;
    g_writer = std::this_thread::get_id();
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "synced later" : "synced first");
        fs::remove(path("fresh"));
        g_stored.clear();
        host_write_set_commit_hook({.sync = later ? +[] { return HostSync::Later; } : nullptr, .committed = stored});
        const size_t descriptors = open_descriptors();
        const std::string target = path("scores");
        std::ofstream(target) << "old";
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
        }
        std::string why;
        ASSERT_TRUE(host_write_file(target, "new", 3, why)) << why;
        EXPECT_EQ(host_text(target), "new") << "a read sees the new file at once";
        host_write_wait_synced();
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u) << "root's write hands the file back to its owner";
            EXPECT_EQ(st.st_gid, 65534u);
        }
        EXPECT_EQ(entries(), 1u) << "no temporary file is left";

        // Writes in a row land in their order, and a read sees the last.
        ASSERT_TRUE(host_write_file(target, "one", 3, why)) << why;
        ASSERT_TRUE(host_write_file(target, "two", 3, why)) << why;
        EXPECT_EQ(host_text(target), "two");
        host_write_wait_synced();
        EXPECT_EQ(text(target), "two");
        EXPECT_EQ(entries(), 1u);

        // Something not ours put at the target while it was written stays.
        HostWrite w;
        ASSERT_TRUE(host_write_begin(w, target, why)) << why;
        std::fputs("newer", w.file);
        fs::remove(target);
        fs::create_directory(target);
        EXPECT_FALSE(host_write_commit(w, why));
        EXPECT_EQ(why, "is a directory");
        host_write_wait_synced();
        EXPECT_TRUE(fs::is_directory(target));
        EXPECT_EQ(entries(), 1u) << "the new file is removed";
        fs::remove(target);

        // A new file gets what the umask leaves of 0666.
        const mode_t old_mask = umask(027);
        umask(old_mask);
        ASSERT_TRUE(host_write_file(path("fresh"), "x", 1, why)) << why;
        EXPECT_EQ(host_text(path("fresh")), "x");
        host_write_wait_synced();
        ASSERT_EQ(stat(path("fresh").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~old_mask);
        host_write_wait_synced();
        EXPECT_EQ(open_descriptors(), descriptors) << "the synced files are closed";
        // Each whole file told once it is in place, from where it was synced; the refused one never.
        const std::vector<std::pair<std::string, bool>> told = {
            {"scores", !later}, {"scores", !later}, {"scores", !later}, {"fresh", !later}};
        EXPECT_EQ(g_stored, told);
    }
}

TEST_F(HostFile, ALogIsRenamedAtOnceAndAnAbandonedWriteLeavesNothing) {
    const std::string log = path("debug.out");
    std::ofstream(log) << "last run";
    HostWrite w;
    std::string why;
    ASSERT_TRUE(host_write_begin(w, log, why)) << why;
    ASSERT_TRUE(host_write_commit(w, why, true)) << why;
    ASSERT_NE(w.file, nullptr) << "kept open for the lines to come";
    EXPECT_EQ(text(log), "") << "the new log is in place before its first line";
    std::fputs("line\n", w.file);
    std::fflush(w.file);
    EXPECT_EQ(text(log), "line\n");
    std::fclose(w.file);
    w.file = nullptr;

    HostWrite dropped;
    ASSERT_TRUE(host_write_begin(dropped, log, why)) << why;
    std::fputs("never", dropped.file);
    host_write_abandon(dropped);
    host_write_abandon(dropped);
    EXPECT_EQ(text(log), "line\n");
    EXPECT_EQ(entries(), 1u);
}

// The lock a save takes before it reads its file again: shared by the writes of one process,
// waited for by another up to the limit, gone with a killed holder.
TEST_F(HostFile, ALockIsSharedWithinTheProcessAndWaitedForByAnother) {
    const std::string target = path("scores");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        HostWrite w;
        std::string why;
        const bool locked = host_write_lock(w, target, why);
        if (write(ready[1], locked ? "y" : "n", 1) != 1) _exit(2);
        pause();
        _exit(0);
    }
    char answer = 0;
    ASSERT_EQ(read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    HostWrite a;
    std::string why;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(host_write_lock(a, target, why, 150));
    const auto waited_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(why, "another program has been writing it for 150 ms");
    EXPECT_GE(waited_ms, 150);
    EXPECT_LT(waited_ms, 1000);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    ASSERT_TRUE(host_write_lock(a, target, why, 1000)) << "a killed holder leaves no lock: " << why;
    HostWrite b;
    ASSERT_TRUE(host_write_lock(b, target, why, 0)) << "this process's writes share it: " << why;
    ASSERT_TRUE(host_write_begin(b, target, why)) << why;
    std::fputs("b", b.file);
    ASSERT_TRUE(host_write_commit(b, why)) << why;
    EXPECT_EQ(text(target), "b");
    EXPECT_TRUE(b.locked.empty()) << "released by the commit";
    host_write_abandon(a);

    // Released by all: another process takes it at once.
    const pid_t taker = fork();
    ASSERT_GE(taker, 0);
    if (taker == 0) {
        HostWrite w;
        std::string no;
        _exit(host_write_lock(w, target, no, 0) ? 0 : 1);
    }
    int status = 0;
    waitpid(taker, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
}

// At start, what a killed write left is removed: only files of the temporary names for the
// target, only regular ones, and only those no writer holds locked.
TEST_F(HostFile, StaleTemporaryFilesAreRemovedAndNothingElse) {
    const std::string target = path("zvkhis.dat");
    std::ofstream(target) << "table";
    HostWrite live;
    std::string why;
    ASSERT_TRUE(host_write_begin(live, target, why)) << why;   // a writer still at work
    const std::string live_name = fs::path(live.temp).filename().string();
    struct Case {
        const char* name;
        const char* kind;   // "file", "link", "fifo", "dir"
        bool removed;
    };
    const Case cases[] = {
        {".zvkhis.dat.0123456789ab", "file", true},
        {".zvkhis.dat.zzzzzzzzzzzz", "file", true},
        {".zvkhis.dat.0123456789a", "file", false},      // one letter short
        {".zvkhis.dat.0123456789abc", "file", false},    // one too many
        {".zvkhis.dat.0123456789AB", "file", false},     // not the letters used
        {".other.dat.0123456789ab", "file", false},      // another target's
        {"zvkhis.dat.0123456789ab", "file", false},      // not hidden
        {".zvkhis.dat.aaaaaaaaaaaa", "link", false},
        {".zvkhis.dat.bbbbbbbbbbbb", "fifo", false},
        {".zvkhis.dat.cccccccccccc", "dir", false},
    };
    std::ofstream(path("victim")) << "victim";
    for (const Case& c : cases) {
        const std::string p = path(c.name);
        if (std::strcmp(c.kind, "file") == 0) std::ofstream(p) << "left";
        if (std::strcmp(c.kind, "link") == 0) fs::create_symlink(path("victim"), p);
        if (std::strcmp(c.kind, "fifo") == 0) {
            ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
        }
        if (std::strcmp(c.kind, "dir") == 0) fs::create_directory(p);
    }
    EXPECT_EQ(host_remove_stale_temps(target), 2);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(fs::symlink_status(path(c.name))), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(live.temp)) << "the live write's file " << live_name << " is locked, so kept";
    EXPECT_EQ(text(path("victim")), "victim");
    EXPECT_EQ(text(target), "table");
    // The live write goes on to its end.
    std::fputs("new", live.file);
    ASSERT_TRUE(host_write_commit(live, why)) << why;
    EXPECT_EQ(text(target), "new");
}

}  // namespace

// A host's own lock (a web page's, shared with its other tabs): taken in place of the
// directory's, it may bring the target up to date before the re-read, and is given back after
// the commit is announced (stored) or by the abandon; a refusal is the lock's.
namespace host_lock {
std::vector<std::string> events;
bool refuse = false;
std::string newer;  // what "another tab" stored: the lock puts it in place
bool take(const std::string& p, std::string& why) {
    events.push_back("lock " + fs::path(p).filename().string());
    if (refuse) {
        why = "another tab has been saving for 3000 ms";
        return false;
    }
    if (!newer.empty()) std::ofstream(p) << newer;
    return true;
}
void give(const std::string& p) { events.push_back("unlock " + fs::path(p).filename().string()); }
void announced(const std::string& p) { events.push_back("stored " + fs::path(p).filename().string()); }
}  // namespace host_lock

TEST_F(HostFile, AHostsLockRefreshesTheTargetAndIsGivenBackAfterTheStore) {
    using namespace host_lock;
    events.clear();
    refuse = false;
    newer.clear();
    host_write_set_lock_hooks(take, give);
    // A write under the host's lock is synced on its thread even when the host asks for later.
    host_write_set_commit_hook({.sync = [] { return HostSync::Later; }, .committed = announced});
    // The hooks are the process's: gone again however the test ends, for the tests after it.
    struct Unhook {
        ~Unhook() {
            host_write_set_lock_hooks(nullptr, nullptr);
            host_write_set_commit_hook({});
        }
    } unhook;
    const std::string table = path("zvkhis.dat");
    std::ofstream(table) << "mine";
    newer = "theirs";
    std::string why;
    HostWrite w;
    ASSERT_TRUE(host_write_lock(w, table, why)) << why;
    EXPECT_EQ(text(table), "theirs") << "the re-read finds the newest stored file";
    ASSERT_TRUE(host_write_begin(w, table, why)) << why;
    std::fputs("merged", w.file);
    ASSERT_TRUE(host_write_commit(w, why)) << why;
    EXPECT_EQ(text(table), "merged");
    EXPECT_TRUE(w.locked.empty() && !w.host_locked);

    newer.clear();
    HostWrite dropped;
    ASSERT_TRUE(host_write_lock(dropped, table, why)) << why;
    ASSERT_TRUE(host_write_begin(dropped, table, why)) << why;
    host_write_abandon(dropped);
    host_write_abandon(dropped);

    refuse = true;
    HostWrite refused;
    EXPECT_FALSE(host_write_lock(refused, table, why));
    EXPECT_EQ(why, "another tab has been saving for 3000 ms");
    host_write_set_lock_hooks(nullptr, nullptr);
    host_write_set_commit_hook({});
    EXPECT_EQ(events, (std::vector<std::string>{"lock zvkhis.dat", "stored zvkhis.dat", "unlock zvkhis.dat",
                                                "lock zvkhis.dat", "unlock zvkhis.dat", "lock zvkhis.dat"}));
    EXPECT_EQ(text(table), "merged");
    EXPECT_EQ(entries(), 1u) << "no temporary file is left";
}
