// Where the desktop's screenshots go: the player's pictures directory as
// xdg-user-dir names it, with a Zarvok folder made in it, else the data
// (current) directory. And the help text's copy into the data directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/shared/data_dir.h"

namespace fs = std::filesystem;

namespace {

class PicturesDir : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zvk-pictures-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        home_ = root_ / "home";
        fs::create_directories(home_ / ".config");
        fs::create_directories(root_ / "data");
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_PICTURES_DIR");
        old_cwd_ = fs::current_path();
        fs::current_path(root_ / "data");
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        fs::remove_all(root_);
    }
    void user_dirs(const std::string& line) { std::ofstream(home_ / ".config/user-dirs.dirs") << "# made up\n" << line << "\n"; }

    fs::path root_, home_, old_cwd_;
};

TEST_F(PicturesDir, FollowsUserDirsAndFallsBackToTheDataDirectory) {
    struct Case {
        const char* line;     // of user-dirs.dirs
        const char* make;     // directory made under home first ("" none)
        const char* expect;   // under home, "" for the data directory
    } const cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Bilder", "Bilder/Zarvok"},
        {"XDG_PICTURES_DIR=$HOME/Pics", "Pics", "Pics/Zarvok"},
        {"XDG_PICTURES_DIR=\"$HOME/Missing\"", "", ""},     // configured but not there
        {"XDG_PICTURES_DIR=\"$HOME/\"", "", ""},            // the home itself: none
        {"XDG_MUSIC_DIR=\"$HOME/Music\"", "Music", ""},     // not configured
        {"XDG_PICTURES_DIR=\"relative/dir\"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        user_dirs(c.line);
        if (*c.make) fs::create_directories(home_ / c.make);
        const std::string want = *c.expect ? (home_ / c.expect).string() : std::string();
        EXPECT_EQ(pictures_dir(), want);
        EXPECT_EQ(screenshot_dir(), *c.expect ? want : (root_ / "data").string());
        if (*c.expect) {
            EXPECT_TRUE(fs::is_directory(want));
        }
    }
}

TEST_F(PicturesDir, HonoursXdgConfigHomeAndTheVariable) {
    fs::create_directories(root_ / "cfg");
    fs::create_directories(root_ / "shots");
    setenv("XDG_CONFIG_HOME", (root_ / "cfg").c_str(), 1);
    setenv("XDG_PICTURES_DIR", (root_ / "shots").c_str(), 1);
    EXPECT_EQ(pictures_dir(), (root_ / "shots/Zarvok").string());  // no file: the variable
    std::ofstream(root_ / "cfg/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << (root_ / "data").string() << "\"\n";
    EXPECT_EQ(pictures_dir(), (root_ / "data/Zarvok").string());   // the file wins, as for xdg-user-dir
}

TEST_F(PicturesDir, AFolderThatCannotBeMadeMeansTheDataDirectory) {
    fs::create_directories(home_ / "Pictures");
    std::ofstream(home_ / "Pictures/Zarvok") << "a file in the way";
    user_dirs("XDG_PICTURES_DIR=\"$HOME/Pictures\"");
    EXPECT_EQ(pictures_dir(), "");
    EXPECT_EQ(screenshot_dir(), (root_ / "data").string());
}

// A copy of the help text that cannot be written (here a file-size limit, as a full disk)
// says why, where, and what F1 does without it; the copy already there stays.
TEST_F(PicturesDir, AHelpTextCopyThatFailsSaysWhyAndWhatF1Does) {
    const std::string source = (root_ / "shipped.zvk").string();
    std::ofstream(source) << std::string(64 * 1024, 'h');
    struct Case {
        const char* what;
        bool copy_there;
        const char* then;
    };
    const Case cases[] = {
        {"no copy yet", false, "; F1 will say that the file is missing"},
        {"an older copy", true, "; F1 shows the copy already there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("readme.zvk");
        if (c.copy_there) {
            std::ofstream("readme.zvk") << "old help";
            fs::last_write_time("readme.zvk", fs::last_write_time(source) - std::chrono::hours(1));
        }
        rlimit old_limit;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit small = old_limit;
        small.rlim_cur = 16 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string error;
        const bool ok = help_text_refresh(source, error);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, std::string("cannot copy the help text to 'readme.zvk': File too large") + c.then);
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), c.copy_there ? 1 : 0)
            << "no temporary file is left";
    }
}

}  // namespace
