// The desktop's settings file: each setting, the errors a player meets, and
// the template that --write-config writes.
#include "frontend/shared/settings_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/keyboard.h"

namespace {

// The bit that tells an extended key from the keypad key with the same scan code: E | 0x48 is the
// arrow key Up, while 0x48 alone is the keypad's 8.
constexpr uint16_t E = kKeyExtended;

TEST(SettingsFile, EveryDesktopOptionIsALine) {
    FrontendOptions o;
    std::vector<std::string> errors;
    // The lines mix the accepted forms: leading spaces, no space around the equals sign, capitals
    // in a name, a comment after a value, and yes, on, true and 1 for a switch.
    settings_parse("# a comment line\n"
                   "scale = 2\n"
                   "  fullscreen=yes   # trailing comment\n"
                   "Pixel-Exact = on\n"
                   "crt = true\n"
                   "screenshot = window\n"
                   "pause-on-focus-loss = no\n"
                   "audio-latency-ms = 20\n"
                   "volume = 60\n"
                   "mono-window = 1\n"
                   "dead-zone = 25\n"
                   "bind = W Up\n"
                   "bind = kp8 up\n"
                   "bind = CapsLock none\n"
                   "pad = R F10\n"
                   "pad = select none\n"
                   "\n",
                   o, errors);
    EXPECT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(o.scale, 2);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_TRUE(o.pixel_exact);
    EXPECT_TRUE(o.crt);
    EXPECT_TRUE(o.screenshot_window);
    EXPECT_FALSE(o.pause_on_focus_loss);
    EXPECT_EQ(o.audio_latency_ms, 20);
    EXPECT_EQ(o.volume, 60);
    EXPECT_TRUE(o.mono_window);
    EXPECT_EQ(o.dead_zone_percent, 25);
    // W's place (USB usage 26), the keypad's 8 (96) and Caps Lock (57).
    const std::vector<KeyBinding> want = {{26, E | 0x48}, {96, E | 0x48}, {57, 0}};
    // Bindings are kept in file order, and the PC key "none" is stored as 0. The comparison covers
    // the count as well, so an extra or dropped binding fails here.
    EXPECT_EQ(o.bindings, want);
    EXPECT_EQ(o.pad, (std::vector<std::string>{"R F10", "select none"}));
}

TEST(SettingsFile, DefaultsAreThoseOfTheCommandLine) {
    const FrontendOptions o;
    EXPECT_FALSE(o.crt);
    EXPECT_TRUE(o.pause_on_focus_loss);
    EXPECT_FALSE(o.screenshot_window);
    EXPECT_TRUE(o.bindings.empty());
}

TEST(SettingsFile, ABadLineIsReportedWithItsNumberAndSkipped) {
    FrontendOptions o;
    std::vector<std::string> errors;
    settings_parse("scale = 3\n"
                   "just words\n"
                   "colour = blue\n"
                   "scale = 17\n"
                   "crt = maybe\n"
                   "bind = W\n"
                   "bind = Windows Up\n"
                   "bind = W Jump\n"
                   "bind = F12 Esc\n"
                   "screenshot = film\n"
                   "audio-latency-ms = 2\n"
                   "dead-zone = -1\n"
                   "volume = 101\n"
                   "pad = Z Space\n"
                   "pad = South Jump\n"
                   "pad = South\n"
                   "fullscreen = yes\n",
                   o, errors);
    const std::vector<std::string> want = {
        "zarvok.conf:2: not a \"key = value\" line",
        "zarvok.conf:3: unknown setting 'colour'",
        "zarvok.conf:4: bad value '17' for scale (0 to 16)",
        "zarvok.conf:5: bad value 'maybe' for crt (yes or no)",
        "zarvok.conf:6: a binding is a host key and a PC key, as in \"bind = W Up\"",
        "zarvok.conf:7: unknown host key 'Windows'",
        "zarvok.conf:8: unknown PC key 'Jump'",
        "zarvok.conf:9: F12 takes the screenshots and cannot be bound",
        "zarvok.conf:10: bad value 'film' for screenshot (screen or window)",
        "zarvok.conf:11: bad value '2' for audio-latency-ms (4 to 100)",
        "zarvok.conf:12: bad value '-1' for dead-zone (0 to 90)",
        "zarvok.conf:13: bad value '101' for volume (0 to 100)",
        "zarvok.conf:14: unknown button 'Z'",
        "zarvok.conf:15: unknown key 'Jump'",
        "zarvok.conf:16: 'pad =' wants a button and a key",
    };
    EXPECT_EQ(errors, want);
    // The good lines around them still count; the bad ones changed nothing.
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_FALSE(o.crt);
    EXPECT_EQ(o.volume, 100);
    EXPECT_TRUE(o.bindings.empty());
    EXPECT_TRUE(o.pad.empty());
}

TEST(SettingsFile, TheTemplateReadsBackAsTheSameSettings) {
    FrontendOptions o;
    std::string error;
    // Each pair goes through settings_apply, which takes one setting at a time. The three bind
    // entries add up instead of replacing one another. A refused value ends the test, since the
    // round trip below would then compare the wrong settings.
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"scale", "4"}, {"crt", "yes"}, {"pause-on-focus-loss", "no"}, {"dead-zone", "30"},
             {"screenshot", "window"}, {"bind", "W Up"}, {"bind", "RCtrl Space"}, {"bind", "Iso none"}, {"pad", "North Tab"}})
        ASSERT_TRUE(settings_apply(name, value, o, error)) << error;
    const std::string text = settings_template(o);
    EXPECT_NE(text.find("\n# Stop the whole PC"), std::string::npos);  // each setting has its comment
    // A binding is stored as two numbers, so the template has to turn both back into names that
    // the parser accepts.
    EXPECT_NE(text.find("bind = RCtrl Space\n"), std::string::npos);
    FrontendOptions back;
    std::vector<std::string> errors;
    settings_parse(text, back, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(back.scale, 4);
    EXPECT_TRUE(back.crt);
    EXPECT_FALSE(back.pause_on_focus_loss);
    EXPECT_EQ(back.dead_zone_percent, 30);
    EXPECT_TRUE(back.screenshot_window);
    EXPECT_EQ(back.bindings, o.bindings);
    EXPECT_EQ(back.pad, o.pad);
    // With no bindings the template shows one as an example, commented out.
    EXPECT_NE(settings_template(FrontendOptions{}).find("\n# bind = W Up\n"), std::string::npos);
}

TEST(SettingsFile, ItsPlaceFollowsTheXdgRules) {
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    // Copies are taken because a later setenv may change or free the strings that getenv pointed
    // to. From here on the old pointers serve only to tell set from unset.
    const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    setenv("HOME", "/home/p", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settings_default_path(), "/cfg/zarvok/zarvok.conf");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(settings_default_path(), "/home/p/.config/zarvok/zarvok.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_default_path(), "/home/p/.config/zarvok/zarvok.conf");
    // XDG_CONFIG_HOME was unset just above, so it needs putting back only if it existed. HOME
    // still holds the test's value, so it has to be removed if it was not set before.
    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
}

// What the real program prints for these arguments (each '…'-quoted), run
// with a settings directory of its own.
std::string program_output(const std::string& args) {
    const std::string dir = testing::TempDir() + "settings_program";
    // The variable is set for this one command, so the player's own settings file does not affect
    // the output. ZARVOK_BIN is a string literal joined in at compile time.
    const std::string command = "mkdir -p '" + dir + "' && XDG_CONFIG_HOME='" + dir + "' '" ZARVOK_BIN "' " + args;
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    // A null p ends the loop before fread can touch it, and the function then returns an empty
    // string.
    for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (p) {
        EXPECT_EQ(pclose(p), 0) << command;
    }
    return out;
}

// A value other than the default, so that taking it shows.
std::string other_value(const Setting& s) {
    switch (s.kind) {
        case SettingKind::Switch: return settings_default_text(s) == "yes" ? "no" : "yes";
        case SettingKind::Number: return std::to_string(s.max);
        // Takes the first choice unless that is the default, and then the second, so a choice
        // setting needs at least two values.
        case SettingKind::Choice: return s.choices[settings_default_text(s) == s.choices[0] ? 1 : 0];
        case SettingKind::Binding: return "W Up";
        case SettingKind::Pad: return "R F2";
    }
    return "";
}

// Every row of the table is an option of --help, a line of the template and
// a setting the command line takes; --help and the template name no others.
TEST(SettingsFile, EveryRowIsInHelpTemplateAndCommandLine) {
    const std::string help = program_output("--help");
    const std::string defaults = program_output("--write-config=-");
    std::string args = "--write-config=-";
    std::set<std::string> table;
    for (const Setting& s : settings_table()) {
        table.insert(s.name);
        const std::string n = s.name;
        // The character after the name is part of the search, so an option that merely begins with
        // this name does not count.
        EXPECT_TRUE(help.find("\n  --" + n + " ") != std::string::npos ||
                    help.find("\n  --" + n + "\n") != std::string::npos) << n << " is not in --help";
        // bind and pad can be given many times, so the template shows a commented example in place
        // of a default: for bind, the text sought is "\n# bind = W Up\n".
        const bool repeated = s.kind == SettingKind::Binding || s.kind == SettingKind::Pad;
        const std::string line = (repeated ? "\n# " : "\n") + n + " = " + settings_default_text(s);
        EXPECT_NE(defaults.find(repeated ? line + other_value(s) + "\n" : line + "\n"), std::string::npos)
            << n << " has no line in the template";
        args += " '--" + n + "=" + other_value(s) + "'";
    }
    // The command line takes each, and the template then writes what it took.
    const std::string changed = program_output(args);
    // The leading newline matters: the name has to open its line, so the commented example of bind
    // or pad does not pass for a setting that took.
    for (const Setting& s : settings_table())
        EXPECT_NE(changed.find("\n" + std::string(s.name) + " = " + other_value(s) + "\n"), std::string::npos)
            << "--" << s.name << "=" << other_value(s) << " did not take";
    // And no option of the settings' part of --help, nor line of the template, is outside the table.
    const size_t from = help.find("\nDesktop settings"), to = help.find("\n  --write-config");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    std::set<std::string> in_help, in_template;
    // The five characters of "\n  --" are skipped, and the name ends at the next space or newline.
    // A failed search gives npos, the largest size_t, which also ends the loop.
    for (size_t at = help.find("\n  --", from); at < to; at = help.find("\n  --", at + 1))
        in_help.insert(help.substr(at + 5, help.find_first_of(" \n", at + 5) - at - 5));
    for (size_t at = 0; (at = changed.find(" = ", at)) != std::string::npos; ++at) {
        // On the first line rfind gives npos, and adding 1 wraps it to 0, the start of the text.
        const size_t start = changed.rfind('\n', at) + 1;
        if (changed[start] != '#') in_template.insert(changed.substr(start, at - start));
    }
    EXPECT_EQ(in_help, table);
    EXPECT_EQ(in_template, table);
}

// What a settings file can do to the reading of it.
TEST(SettingsFile, ItsLoadHasLimits) {
    const std::string path = testing::TempDir() + "limits.conf";
    // The first line is 10 bytes and the last newline 1, so a filler of the limit minus 11 makes
    // the text exactly as long as the limit.
    const std::string at_limit = "crt = yes\n" + std::string(kSettingsMaxFileBytes - 11, '#') + "\n";
    // Escape, U+009B in its two-byte form and delete are control characters and must be reported
    // as \x codes, so that a message cannot act on the terminal. The last line holds a printable
    // letter, which stays as it is.
    std::string junk, escapes = "crt = \x1b[31m\nbind = W \xc2\x9b\n\x7f = 1\nbind = \xc3\x84 Up\n";
    for (int i = 0; i < 1000; ++i) junk += "junk\n";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> want;  // the messages; "" matches the first ones by count only
        bool crt;
    } cases[] = {
        {"one byte too many", at_limit + "#", {"zarvok: " + path + " is larger than 64 KB; it is ignored and the settings stay as they are"}, false},
        {"at the limit", at_limit, {}, true},
        {"junk", junk, std::vector<std::string>(kSettingsMaxErrors, "") , false},
        {"escapes", escapes,
         {"zarvok.conf:1: bad value '\\x1b[31m' for crt (yes or no)", "zarvok.conf:2: unknown PC key '\\xc2\\x9b'",
          "zarvok.conf:3: unknown setting '\\x7f'", "zarvok.conf:4: unknown host key '\xc3\x84'"},
         false},
    };
    // Twenty bad lines get a message of their own, and one closing message counts the rest: 1000 -
    // 20 = 980.
    cases[2].want.push_back("zarvok.conf: and 980 more bad lines");
    for (const Case& c : cases) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::fclose(f);
        FrontendOptions o;
        std::vector<std::string> messages;
        settings_load(path, o, messages);
        ASSERT_EQ(messages.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < messages.size(); ++i)
            if (!c.want[i].empty()) {
                EXPECT_EQ(messages[i], c.want[i]) << c.what;
            }
        if (c.want.size() == kSettingsMaxErrors + 1) {
            EXPECT_EQ(messages[0], "zarvok.conf:1: not a \"key = value\" line");
        }
        // In the oversized case "crt = yes" is the first line and still has no effect: the file is
        // refused whole, not cut.
        EXPECT_EQ(o.crt, c.crt) << c.what;
    }
    FrontendOptions o;
    std::vector<std::string> messages;
    settings_load(path + ".absent", o, messages);
    EXPECT_TRUE(messages.empty()) << "a missing file is no fault";
}

}  // namespace
