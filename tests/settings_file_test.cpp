// The desktop's settings file: each setting, the errors a player meets, and
// the template that --write-config writes.
#include "frontend/shared/settings_file.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/keyboard.h"

namespace {

constexpr uint16_t E = kKeyExtended;

TEST(SettingsFile, EveryDesktopOptionIsALine) {
    FrontendOptions o;
    std::vector<std::string> errors;
    settings_parse("# a comment line\n"
                   "scale = 2\n"
                   "  fullscreen=yes   # trailing comment\n"
                   "Pixel-Exact = on\n"
                   "crt = true\n"
                   "screenshot = window\n"
                   "pause-on-focus-loss = no\n"
                   "audio-latency-ms = 20\n"
                   "mono-window = 1\n"
                   "dead-zone = 25\n"
                   "bind = W Up\n"
                   "bind = kp8 up\n"
                   "bind = CapsLock none\n"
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
    EXPECT_TRUE(o.mono_window);
    EXPECT_EQ(o.dead_zone_percent, 25);
    // W's place (USB usage 26), the keypad's 8 (96) and Caps Lock (57).
    const std::vector<KeyBinding> want = {{26, E | 0x48}, {96, E | 0x48}, {57, 0}};
    EXPECT_EQ(o.bindings, want);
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
    };
    EXPECT_EQ(errors, want);
    // The good lines around them still count; the bad ones changed nothing.
    EXPECT_EQ(o.scale, 3);
    EXPECT_TRUE(o.fullscreen);
    EXPECT_FALSE(o.crt);
    EXPECT_TRUE(o.bindings.empty());
}

TEST(SettingsFile, TheTemplateReadsBackAsTheSameSettings) {
    FrontendOptions o;
    std::string error;
    for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
             {"scale", "4"}, {"crt", "yes"}, {"pause-on-focus-loss", "no"}, {"dead-zone", "30"},
             {"screenshot", "window"}, {"bind", "W Up"}, {"bind", "RCtrl Space"}, {"bind", "Iso none"}})
        ASSERT_TRUE(settings_apply(name, value, o, error)) << error;
    const std::string text = settings_template(o);
    EXPECT_NE(text.find("\n# Stop the whole PC"), std::string::npos);  // each setting has its comment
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
    // With no bindings the template shows one as an example, commented out.
    EXPECT_NE(settings_template(FrontendOptions{}).find("\n# bind = W Up\n"), std::string::npos);
}

TEST(SettingsFile, ItsPlaceFollowsTheXdgRules) {
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* old_home = std::getenv("HOME");
    const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    setenv("HOME", "/home/p", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settings_default_path(), "/cfg/zarvok/zarvok.conf");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(settings_default_path(), "/home/p/.config/zarvok/zarvok.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_default_path(), "/home/p/.config/zarvok/zarvok.conf");
    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    if (old_home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
