// The high-score table and its file.
#include "toolkit/services/hisc.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/heap.h"
#include "platform/host_file.h"
#include "tests/test_machine.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void append(Bytes& out, const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

// Each test works in a directory of its own.
class Hisc : public ::testing::Test {
protected:
    void SetUp() override {
        start_test_machine();
        char pattern[] = "/tmp/zvk-hisc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_ = fs::current_path();
        fs::current_path(dir_);
        std::strcpy(hisc_file_name, "zvkhis.dat");
    }
    void TearDown() override {
        fs::current_path(old_);
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    fs::path dir_, old_;
};

int32_t default_score(int i) {
    return 10000 - 500 * i > 500 ? 10000 - 500 * i : 500;
}

TEST_F(Hisc, NoFileGivesTheDefaultTableAndWritesIt) {
    uint32_t now = static_cast<uint32_t>(dos_time());
    hisc_setup();
    EXPECT_EQ(hisc_ready, 1);
    EXPECT_EQ(hisc_show_wave, 1);
    EXPECT_EQ(hisc_plays, 0u);
    for (int i = 0; i < HighScoreMax; i++) {
        const HighScoreEntry& e = HighScoreTable[i];
        EXPECT_EQ(e.score, default_score(i)) << i;
        EXPECT_EQ(e.wave, 1) << i;
        EXPECT_STREQ(e.name, "") << i;
        EXPECT_GE(e.date, now);
        EXPECT_LE(e.date, now + 2);
    }
    EXPECT_EQ(HighScoreTable[19].score, 500);
    EXPECT_EQ(HighScoreTable[18].score, 1000);

    Bytes file = read_file("zvkhis.dat");
    ASSERT_EQ(file.size(), HiscFileSize);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("ENCHISC\x1a"));
    EXPECT_EQ(Bytes(file.end() - 8, file.end()), Bytes(8, 0));
    // Every entry is scrambled on its own, each from the start of the key stream.
    for (int i = 0; i < HighScoreMax; i++) {
        uint8_t entry[200];
        std::memcpy(entry, file.data() + 8 + 200 * i, 200);
        EXPECT_NE(std::memcmp(entry, &HighScoreTable[i], 200), 0) << "entry " << i << " is not scrambled";
        hisc_scramble(entry, 200);
        EXPECT_EQ(std::memcmp(entry, &HighScoreTable[i], 200), 0) << i;
    }
    EXPECT_FALSE(fs::exists("zvkhis.dat.new"));
}

TEST_F(Hisc, RankAgainstTheDefaultTable) {
    hisc_setup();
    const struct {
        int32_t score;
        uint16_t rank;
    } cases[] = {{500, 0},   {499, 0},  {-5, 0},   {501, 20},  {1000, 20},
                 {1001, 19}, {9500, 3}, {9999, 2}, {10000, 2}, {10001, 1}};
    for (const auto& c : cases) EXPECT_EQ(hisc_rank(c.score), c.rank) << c.score;
}

TEST_F(Hisc, NewEntryLandsBelowEveryEntryWithItsScore) {
    hisc_setup();
    const int32_t scores[] = {9000, 8000, 8000, 8000, 7000};
    for (int i = 0; i < HighScoreMax; i++) HighScoreTable[i].score = i < 5 ? scores[i] : 100;
    std::strcpy(HighScoreTable[1].name, "A");
    std::strcpy(HighScoreTable[2].name, "B");
    std::strcpy(HighScoreTable[3].name, "C");
    fs::remove("zvkhis.dat");   // the table above becomes the file's
    hisc_save();
    ASSERT_EQ(hisc_rank(8000), 5);
    HighScoreEntry& last = HighScoreTable[HighScoreMax - 1];
    last.score = 8000;
    std::strcpy(last.name, "N");
    hisc_save();
    const char* order[] = {"", "A", "B", "C", "N", ""};
    for (int i = 0; i < 6; i++) EXPECT_STREQ(HighScoreTable[i].name, order[i]) << i;
    EXPECT_EQ(HighScoreTable[5].score, 7000);
}

enum Form { Written, Plain, Headerless };

// A file of n records (score 5000 - i, wave i + 2, name "P<i>") and the given tail.
Bytes make_file(Form form, int n, const Bytes& tail) {
    Bytes out;
    if (form == Written) append(out, "ENCHISC\x1a", 8);
    if (form == Plain) append(out, "PXVHISC\x1a", 8);
    for (int i = 0; i < n; i++) {
        HighScoreEntry e{};
        e.score = 5000 - i;
        e.date = 700000000u + static_cast<uint32_t>(i);
        e.wave = static_cast<uint16_t>(i + 2);
        std::snprintf(e.name, sizeof e.name, "P%d", i);
        std::snprintf(e.extra, sizeof e.extra, "[bombs:%d]", i % 5);
        if (form == Written) {
            std::strcpy(e.user_id, "tester");
            hisc_scramble(reinterpret_cast<uint8_t*>(&e), 200);
            append(out, &e, 200);
        } else {
            append(out, &e, HiscOldRecord);
        }
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

Bytes counters(uint32_t a, uint32_t b) {
    Bytes out(8);
    std::memcpy(out.data(), &a, 4);
    std::memcpy(out.data() + 4, &b, 4);
    return out;
}

TEST_F(Hisc, LoadReadsEveryFormAndFillsWhatIsMissing) {
    const struct {
        const char* what;
        Form form;
        int records;
        Bytes tail;
        int counted;
        uint32_t plays;
    } cases[] = {
        {"plain form, 50 records", Plain, 50, {}, 50, 0},
        {"plain form, one counter", Plain, 100, Bytes{7, 0, 0, 0}, 100, 0},
        {"header-less form", Headerless, 100, counters(7, 7), 100, 7},
        {"counters differ", Headerless, 100, counters(7, 8), 100, 0},
        {"written form", Written, 100, counters(5, 5), 100, 5},
        {"written form cut inside record 31", Written, 30, Bytes(77, 0xAB), 30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("zvkhis.dat", make_file(c.form, c.records, c.tail));
        hisc_plays = 99;
        hisc_setup();
        uint32_t now = static_cast<uint32_t>(dos_time());
        EXPECT_EQ(hisc_plays, c.plays);
        for (int i = 0; i < HighScoreMax; i++) {
            const HighScoreEntry& e = HighScoreTable[i];
            if (i < c.counted) {
                EXPECT_EQ(e.score, 5000 - i);
                EXPECT_EQ(e.date, 700000000u + static_cast<uint32_t>(i));
                EXPECT_EQ(e.wave, i + 2);
                EXPECT_EQ(std::string(e.name), "P" + std::to_string(i));
                EXPECT_EQ(std::string(e.extra), "[bombs:" + std::to_string(i % 5) + "]");
                EXPECT_STREQ(e.user_id, c.form == Written ? "tester" : "");
            } else {
                HighScoreEntry blank{};
                blank.date = e.date;
                blank.wave = 1;
                EXPECT_EQ(std::memcmp(&e, &blank, sizeof e), 0) << "slot " << i + 1 << " is not blank";
                EXPECT_GE(e.date + 2, now);
            }
        }
    }
    // The next save writes the scrambled form whatever was read.
    hisc_save();
    Bytes file = read_file("zvkhis.dat");
    ASSERT_EQ(file.size(), HiscFileSize);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), std::string("ENCHISC\x1a"));
}

// A new game's entry, entered as name entry does: into the last slot.
void enter(int32_t score, const char* name) {
    HighScoreEntry& e = HighScoreTable[HighScoreMax - 1];
    std::memset(&e, 0, sizeof e);
    e.score = score;
    e.date = 780000000u + static_cast<uint32_t>(score);
    e.wave = 3;
    std::snprintf(e.name, sizeof e.name, "%s", name);
}

// Another game sharing the file: a process of its own that reads the table, counts its game,
// enters its entry (when it has one) and saves.
void other_game(int32_t score, const char* name) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        hisc_load();
        hisc_plays++;
        if (name) enter(score, name);
        hisc_save();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

int slot_of(const char* name) {
    for (int i = 0; i < HighScoreMax; i++)
        if (std::strcmp(HighScoreTable[i].name, name) == 0) return i;
    return -1;
}

// Two games read the same table; the other saves while this one's name is being typed. The
// file then holds what it would had the two entered their names one after the other: the
// same bytes as a second directory where they did.
TEST_F(Hisc, InterleavedGamesSaveWhatTheyWouldHaveSavedInTurn) {
    const struct {
        const char* what;
        int32_t theirs;       // 0: the other game makes no entry
        int32_t ours;         // 0: a save of the whole table (Ctrl-W), no entry of ours
        int their_slot, our_slot;  // -1: not in the table
    } cases[] = {
        {"both rank", 4950, 4920, 51, 82},
        {"equal scores: the first saved stays above", 4950, 4950, 51, 52},
        {"theirs pushes ours off the table", 4950, 4902, 51, -1},
        {"ours only: the other game is still counted", 0, 4950, -1, 51},
        {"a whole-table save keeps the other's entry", 4950, 0, 51, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string both = "both" + std::to_string(n), turns = "turns" + std::to_string(n++);
        for (const std::string& d : {both, turns}) {
            fs::create_directory(d);
            write_file(d + "/zvkhis.dat", make_file(Written, 100, counters(5, 5)));
        }
        // In turn: the other game, then this one reads, plays and saves.
        std::snprintf(hisc_file_name, sizeof hisc_file_name, "%s/zvkhis.dat", turns.c_str());
        hisc_setup();
        other_game(c.theirs, c.theirs ? "Theirs" : nullptr);
        hisc_load();
        if (c.ours) {
            hisc_plays++;
            enter(c.ours, "Ours");
        }
        hisc_save();
        // Interleaved: both read, the other saves, then this one.
        std::snprintf(hisc_file_name, sizeof hisc_file_name, "%s/zvkhis.dat", both.c_str());
        hisc_load();
        if (c.ours) hisc_plays++;
        other_game(c.theirs, c.theirs ? "Theirs" : nullptr);
        if (c.ours) enter(c.ours, "Ours");
        hisc_save();

        EXPECT_EQ(read_file(both + "/zvkhis.dat"), read_file(turns + "/zvkhis.dat"));
        hisc_load();
        EXPECT_EQ(hisc_plays, c.ours ? 7u : 6u) << "both games counted";
        EXPECT_EQ(slot_of("Theirs"), c.their_slot);
        EXPECT_EQ(slot_of("Ours"), c.our_slot);
    }
}

TEST_F(Hisc, ScrambleTwiceGivesTheBytesBack) {
    std::mt19937 gen(7);
    for (int round = 0; round < 20; round++) {
        uint8_t original[200], bytes[200];
        for (uint8_t& b : original) b = static_cast<uint8_t>(gen());
        std::memcpy(bytes, original, 200);
        hisc_scramble(bytes, 200);
        int same = 0;
        for (int i = 0; i < 200; i++) same += bytes[i] == original[i];
        EXPECT_LT(same, 20) << "scrambling left most bytes alone";
        hisc_scramble(bytes, 200);
        EXPECT_EQ(std::memcmp(bytes, original, 200), 0);
    }
}

TEST_F(Hisc, CopyFillCutsLongTextAndFillsBehindShortText) {
    char field[31];
    std::memset(field, 'x', sizeof field);
    hisc_copy_fill(field, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 31);  // 30 characters: no room for filler
    EXPECT_EQ(std::string(field, 31), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234") + '\0');

    hisc_copy_fill(field, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890abcd", 31);
    EXPECT_EQ(std::string(field, 31), std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234") + '\0');

    dos_srand(1234);
    hisc_copy_fill(field, "Al", 31);
    dos_srand(1234);
    EXPECT_STREQ(field, "Al");
    for (int i = 3; i < 31; i++) EXPECT_EQ(static_cast<uint8_t>(field[i]), dos_rand() & 0xFF) << i;
}

TEST_F(Hisc, SavesAreRepeatableAndKeepTheFiller) {
    hisc_setup();
    HighScoreEntry& e = HighScoreTable[HighScoreMax - 1];
    e.score = 7777;
    hisc_copy_fill(e.name, "Ada", sizeof e.name);
    hisc_copy_fill(e.filler, "", sizeof e.filler);
    hisc_plays = 3;
    hisc_save();
    Bytes first = read_file("zvkhis.dat");
    hisc_save();
    EXPECT_EQ(read_file("zvkhis.dat"), first);
    hisc_load();  // random bytes behind the texts survive a round trip
    hisc_save();
    EXPECT_EQ(read_file("zvkhis.dat"), first);
    EXPECT_STREQ(HighScoreTable[5].name, "Ada");
    EXPECT_EQ(hisc_plays, 3u);
}

TEST_F(Hisc, AFileThatIsThereButCannotBeOpenedIsNeverSavedOver) {
    hisc_setup();
    HighScoreTable[0].score = 77777;
    hisc_save();
    const Bytes before = read_file("zvkhis.dat");

    // Too many open files: the load gets EMFILE. Not a missing file: the default table is
    // played with, one line says why, and no save of this run touches the file.
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    rlimit none = old_limit;
    none.rlim_cur = 3;  // stdin, stdout and stderr only
    testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    hisc_load();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old_limit), 0);
    hisc_load();  // readable again, but the run keeps to its word
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "zarvok: cannot read the high-score file 'zvkhis.dat' (Too many open files); "
                    "playing with the default table\n");
    EXPECT_EQ(hisc_file_kept, 1);
    HighScoreTable[HighScoreMax - 1].score = 50000;
    hisc_save();
    EXPECT_EQ(read_file("zvkhis.dat"), before);
}

TEST_F(Hisc, ASaveThatCannotBeFinishedKeepsTheOldFile) {
    hisc_setup();
    fs::permissions("zvkhis.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Bytes before = read_file("zvkhis.dat");
    HighScoreTable[HighScoreMax - 1].score = 20000;

    // A file-size limit below the file's size: the write fails with EFBIG instead of ending
    // the program, the old file stays and no temporary file is left.
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ::testing::internal::CaptureStderr();
    hisc_save();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
    EXPECT_EQ(said, "zarvok: cannot save the high scores to 'zvkhis.dat': File too large; the file keeps the "
                    "table it had, without this game's\n");
    EXPECT_EQ(HighScoreTable[0].score, 20000) << "the table is still sorted in memory";
    EXPECT_EQ(read_file("zvkhis.dat"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);

    // Without the limit the same save goes through and keeps the file's permission bits.
    hisc_save();
    EXPECT_NE(read_file("zvkhis.dat"), before);
    EXPECT_EQ(fs::status("zvkhis.dat").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // No directory at all: the default table is built and the save gives up, saying why.
    std::strcpy(hisc_file_name, "missing/zvkhis.dat");
    ::testing::internal::CaptureStderr();
    hisc_load();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("'missing/zvkhis.dat': No such file or directory"),
              std::string::npos);
    EXPECT_EQ(HighScoreTable[0].score, 10000);
    EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(Hisc, RandomBytesLoadAsTextsThatEnd) {
    std::mt19937 gen(42);
    Bytes junk(HiscFileSize);
    for (uint8_t& b : junk) b = static_cast<uint8_t>(gen() | 0x01);  // no NUL anywhere
    write_file("zvkhis.dat", junk);
    hisc_setup();
    for (int i = 0; i < HighScoreMax; i++) {
        EXPECT_LT(std::strlen(HighScoreTable[i].name), sizeof HighScoreTable[i].name) << i;
        EXPECT_LT(std::strlen(HighScoreTable[i].extra), sizeof HighScoreTable[i].extra) << i;
    }
    hisc_save();
    EXPECT_EQ(read_file("zvkhis.dat").size(), HiscFileSize);
}

bool refuse_table(uint32_t bytes) {
    return bytes != sizeof(HighScoreEntry) * HighScoreMax;
}

TEST_F(Hisc, TableThatCannotBeAllocatedEndsTheProgram) {
    EXPECT_EXIT(
        {
            heap_set_fail_hook(refuse_table);
            hisc_setup();
        },
        ::testing::ExitedWithCode(10), "no mem\nclue:'hiscs'");
}

// Fills the table with state n, whose every entry beats every entry of the states before it,
// so a save of it replaces the table of any earlier state whole.
void set_state(int n) {
    for (int i = 0; i < HighScoreMax; i++) {
        HighScoreEntry& e = HighScoreTable[i];
        std::memset(&e, 0, sizeof e);
        e.score = 20000 + n * 1000 - i;   // above the default table too
        e.date = 800000000u + static_cast<uint32_t>(n);
        e.wave = static_cast<uint16_t>(n);
        std::snprintf(e.name, sizeof e.name, "state %d slot %d", n, i + 1);
    }
    hisc_plays = static_cast<uint32_t>(n);
}

// The state the table holds whole, or -1.
int table_state() {
    const int n = HighScoreTable[0].wave;
    for (int i = 0; i < HighScoreMax; i++) {
        const HighScoreEntry& e = HighScoreTable[i];
        char name[31];
        std::snprintf(name, sizeof name, "state %d slot %d", n, i + 1);
        if (e.score != 20000 + n * 1000 - i || e.wave != n || std::strcmp(e.name, name) != 0) return -1;
    }
    return hisc_plays == static_cast<uint32_t>(n) ? n : -1;
}

TEST_F(Hisc, KilledWhileSavingLeavesTheOldTableOrTheNew) {
    hisc_setup();
    set_state(1);
    hisc_save();
    // Kills spread over about four saves, however long a save takes here (each one syncs).
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; i++) hisc_save();
    const auto save_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() / 5;
    const uint32_t spread_us = static_cast<uint32_t>(std::max<long long>(3000, 4 * save_us));
    std::mt19937 gen(2024);
    int old_kept = 0, new_kept = 0;
    int state = 1;
    for (int round = 0; round < 200; round++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int n = state + 1;; n++) {
                set_state(n);
                hisc_save();
            }
        }
        usleep(200 + gen() % spread_us);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(read_file("zvkhis.dat").size(), HiscFileSize) << "round " << round;
        hisc_load();
        const int now = table_state();
        ASSERT_GE(now, state) << "round " << round << ": the file holds no whole table of a state saved";
        (now == state ? old_kept : new_kept)++;
        state = now;
    }
    std::printf("200 kills: %d left the old table, %d a new one\n", old_kept, new_kept);
    // The kills fell on both sides of the renames.
    EXPECT_GT(old_kept, 0);
    EXPECT_GT(new_kept, 0);
    // A file cut short by a kill does not stop the next save, and the start after the kills
    // removes what they left.
    host_remove_stale_temps("zvkhis.dat");
    set_state(state + 1);
    hisc_save();
    hisc_load();
    EXPECT_EQ(table_state(), state + 1);
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

}  // namespace
