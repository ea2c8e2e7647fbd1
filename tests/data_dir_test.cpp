// Where the desktop's screenshots go: the player's pictures directory as
// xdg-user-dir names it, with a Zarvok folder made in it, else the data
// (current) directory.
#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
