// Host files: what the reader calls missing, and what a replacing write keeps of the old file.
// Every file of the program in every hostile place is tests/hostile_files.py.
#include "platform/host_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

// Synced, then renamed: on the calling thread, or (the desktop) on a thread of its own.
TEST_F(HostFile, AReplacedFileKeepsItsPermissionsAndOwner) {
    struct Restore {
        ~Restore() {
            host_write_wait_synced();
            host_write_sync_later(false);
        }
    } restore;
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "synced later" : "synced first");
        fs::remove(path("fresh"));
        host_write_sync_later(later);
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

}  // namespace
