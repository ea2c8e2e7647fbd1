// The PC's clock at power-on as the command lines write it, and the one fixed
// start time of deterministic runs, which the scripts that cannot include C++
// read from tests/start_time.sh.
#include "frontend/shared/start_time.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine.h"

namespace {

TEST(StartTime, TextAndSecondsAgree) {
    struct Case {
        const char* text;
        bool good;
        int64_t seconds;
    } cases[] = {
        {"1991-08-06T14:56:20", true, 681490580},
        {"1980-01-01T00:00:00", true, 315532800},
        {"2000-02-29T23:59:59", true, 951868799},
        {"2099-12-31T23:59:59", true, 4102444799},
        {"1979-12-31T23:59:59", false, 0},   // before a DOS clock's first year
        {"2100-01-01T00:00:00", false, 0},
        {"1994-02-29T12:00:00", false, 0},   // no leap year
        {"1994-06-15T24:00:00", false, 0},
        {"1994-06-15 12:00:00", false, 0},
        {"1994-6-15T12:00:00", false, 0},
        {"1994-06-15T12:00:0x", false, 0},
    };
    for (const Case& c : cases) {
        int64_t s = -1;
        EXPECT_EQ(start_time_parse(c.text, &s), c.good) << c.text;
        if (!c.good) continue;
        EXPECT_EQ(s, c.seconds) << c.text;
        EXPECT_EQ(start_time_text(s), c.text);
    }
}

std::string source_file(const std::string& path) {
    std::ifstream in(std::string(ZARVOK_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good()) << path;
    return text.str();
}

// The value after "name" on its line.
std::string value_after(const std::string& text, const std::string& name) {
    const size_t at = text.find(name);
    if (at == std::string::npos) return "";
    const size_t from = at + name.size();
    return text.substr(from, text.find_first_of(";\n", from) - from);
}

TEST(StartTime, ScriptsKeepTheSameFixedTime) {
    EXPECT_EQ(value_after(source_file("tests/start_time.sh"), "export ZVK_START_TIME="),
              start_time_text(kFixedStartTimeS));
}

}  // namespace
