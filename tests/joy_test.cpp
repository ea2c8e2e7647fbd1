/*
 * Checks the joystick service against a simulated game port: the choice of port from the
 * environment, raw counts and buttons, scaling to percent, and the calibration dialogue. Each test
 * starts a fresh machine, sets the stick, buttons or keys, calls a joy function and then looks at
 * the globals it fills, such as JoyCounts, JoyX and JoyCalibration. Calibration does not return
 * until it has its input, so that input is either queued as keys beforehand or delivered by a
 * frontend at set machine times. Expected counts come from the simulated port itself, so they
 * follow its timing.
 */
#include "toolkit/services/joy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "platform/dos.h"
#include "platform/gameport.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/vga.h"
#include "tests/test_machine.h"

namespace {

// BIOS key words: the scan code in the high byte and the ASCII code in the low byte.
constexpr uint16_t kSpace = 0x3920, kEsc = 0x011B, kEnter = 0x1C0D;

// Runs actions when machine time reaches them, as a player at the stick would.
class TimedPlayer : public Frontend {
public:
    // Times are absolute machine time in milliseconds, kept in nanoseconds: 5 becomes 5,000,000.
    void at(uint64_t ms, std::function<void()> action) {
        events_.push_back({ms * 1'000'000, std::move(action)});
    }
    // Runs what is due in the order it was added, not by time. The action is moved out and its
    // slot emptied before the call, so a nested service call cannot run it twice. An action must
    // not call at(), since growing the vector would invalidate this loop.
    void service() override {
        for (auto& e : events_) {
            if (e.action && machine_now_ns() >= e.at_ns) {
                auto action = std::move(e.action);
                e.action = nullptr;
                action();
            }
        }
    }

private:
    struct Event {
        uint64_t at_ns;
        std::function<void()> action;
    };
    std::vector<Event> events_;
};

// Interrupt 10h with AH 0 sets the video mode in AL: 0x0003 is 80 by 25 colour text, 0x0013 is 320
// by 200 in 256 colours.
void set_mode(uint16_t ax) {
    PcRegs regs;
    regs.ax = ax;
    pc_int86(0x10, regs);
}

// A text cell takes two bytes, the character and then its attribute, so row 1 starts at byte 160
// and every second byte is skipped.
std::string text_row(int row) {
    std::string s;
    for (int col = 0; col < 80; col++) s += (char)pc_segment(kSegColorText)[(row * 80 + col) * 2];
    return s;
}

// Rows are searched one at a time, so a text that runs over the end of a row is not found.
bool screen_contains(const std::string& text) {
    for (int row = 0; row < 25; row++)
        if (text_row(row).find(text) != std::string::npos) return true;
    return false;
}

int16_t reads(int percent) {
    return (int16_t)gameport_reads_for(percent);
}

}  // namespace

// ---- the port ----

struct PortCase {
    const char* setting;
    uint16_t port;
};
// Test output prints the parameter through this. A null setting needs its own word, because a null
// char pointer must not be streamed.
void PrintTo(const PortCase& c, std::ostream* os) {
    *os << (c.setting ? c.setting : "unset");
}
class JoyPortFromEnvironment : public ::testing::TestWithParam<PortCase> {};

TEST_P(JoyPortFromEnvironment, SelectsThePortAfterTheFirstP) {
    start_test_machine();
    // The environment belongs to the process and outlasts a case, so the unset case has to clear
    // the variable itself.
    if (GetParam().setting)
        setenv("PXV_JOYSTICK", GetParam().setting, 1);
    else
        unsetenv("PXV_JOYSTICK");
    joy_init();
    EXPECT_EQ(JoyPort, GetParam().port);
}

// Without a P the default 0x201 stays, as for "209". Text before the P is passed over, the digits
// are hexadecimal, and reading stops at the first other character, so "p20g" gives 0x20. In
// "P209p201" the leading capital P does not decide: the result is 0x201.
INSTANTIATE_TEST_SUITE_P(Settings, JoyPortFromEnvironment,
                         ::testing::Values(PortCase{nullptr, 0x201}, PortCase{"209", 0x201},
                                           PortCase{"p201", 0x201}, PortCase{"P209", 0x209},
                                           PortCase{"xp0209", 0x209}, PortCase{"P209p201", 0x201},
                                           PortCase{"p20g", 0x20}));

// ---- reading ----

TEST(Joy, NoControllerReads65535AndScalesToMinusFive) {
    start_test_machine();
    joy_read();
    EXPECT_EQ(JoyCounts[0], 0xFFFF);
    EXPECT_EQ(JoyCounts[1], 0xFFFF);
    EXPECT_EQ(JoyX, -5);  // 100 * (-1 - 20) / 380, truncated toward zero
    EXPECT_EQ(JoyY, -5);
}

// The default calibration has a minimum of 20 and a span of 380, so a count of 210 scales to 100 *
// 190 / 380 = 50.
TEST(Joy, ScaledPositionsFollowTheStickWithTheDefaultCalibration) {
    start_test_machine();
    struct {
        int x, y;
        int16_t joy_x, joy_y;
    } cases[] = {{0, 0, 0, 0}, {100, 100, 100, 100}, {50, 25, 50, 25}, {0, 100, 0, 100}};
    for (auto& c : cases) {
        gameport_set_stick(true, c.x, c.y);
        joy_read();
        EXPECT_EQ(JoyCounts[0], (uint16_t)reads(c.x));
        EXPECT_EQ(JoyX, c.joy_x) << c.x;
        EXPECT_EQ(JoyY, c.joy_y) << c.y;
    }
}

TEST(Joy, ButtonsReadZeroWhileHeld) {
    start_test_machine();
    gameport_set_stick(true, 50, 50);
    joy_sample();
    // The bits are active low: 0x10 belongs to button 1 and 0x20 to button 2, and a held button
    // clears its own bit.
    EXPECT_EQ(JoyButtons & 0x30, 0x30);
    gameport_set_button(1, true);
    joy_sample();
    EXPECT_EQ(JoyButtons & 0x30, 0x20);
    gameport_set_button(2, true);
    joy_sample();
    EXPECT_EQ(JoyButtons & 0x30, 0x00);
}

TEST(Joy, AnotherPortSeesNoStick) {
    start_test_machine();
    setenv("PXV_JOYSTICK", "p209", 1);
    // The stick is connected, but not at the port named above, so both axes give the same count as
    // with no controller.
    gameport_set_stick(true, 50, 50);
    joy_sample();
    EXPECT_EQ(JoyCounts[0], 0xFFFF);
    EXPECT_EQ(JoyCounts[1], 0xFFFF);
}

TEST(Joy, ZeroSpanKeepsThePosition) {
    start_test_machine();
    gameport_set_stick(true, 50, 50);
    // A stick at 50 would not scale to 77, so finding 77 afterwards proves that X was left alone,
    // while Y is still scaled.
    JoyX = 77;
    JoyCalibration[0] = JoyCalibration[1] = 100;  // a zero span is skipped, not divided by
    joy_read();
    EXPECT_EQ(JoyX, 77);
    EXPECT_EQ(JoyY, 50);
}

// ---- calibration ----

struct CornerCase {
    const char* name;
    int first_x, first_y, second_x, second_y;
    bool by_button;
    int16_t expected[4];  // X min, X max, Y min, Y max
};

void PrintTo(const CornerCase& c, std::ostream* os) {
    *os << c.name;
}

class JoyCalibrate : public ::testing::TestWithParam<CornerCase> {};

TEST_P(JoyCalibrate, SetsTheCornersFromTheTwoPrompts) {
    const CornerCase& c = GetParam();
    start_test_machine();
    set_mode(0x0003);
    TimedPlayer player;
    machine_set_frontend(&player);
    // Answers a prompt at the given time. The button is let go 5 ms later, well before the second
    // prompt is answered at 30 ms, so that answer is a press of its own.
    auto accept = [&](uint64_t ms) {
        if (c.by_button) {
            player.at(ms, [] { gameport_set_button(1, true); });
            player.at(ms + 5, [] { gameport_set_button(1, false); });
        } else {
            player.at(ms, [] { bios_key_store(kSpace); });
        }
    };
    // Each corner is set before its answer, at 5 ms for 10 and at 20 ms for 30, because the
    // position counts at the moment of the answer.
    player.at(5, [&] { gameport_set_stick(true, c.first_x, c.first_y); });
    accept(10);
    player.at(20, [&] { gameport_set_stick(true, c.second_x, c.second_y); });
    accept(30);
    player.at(40, [] { bios_key_store(0x1E61); });  // not Enter: still waiting
    player.at(45, [] { bios_key_store(kEnter); });
    joy_calibrate();
    // The player is a local object, so the machine must let go of it before the test ends.
    machine_set_frontend(nullptr);
    EXPECT_EQ(JoyCalibration[0], c.expected[0]);
    EXPECT_EQ(JoyCalibration[1], c.expected[1]);
    EXPECT_EQ(JoyCalibration[2], c.expected[2]);
    EXPECT_EQ(JoyCalibration[3], c.expected[3]);
    EXPECT_EQ(JoyCalibration[4], 100);
    EXPECT_EQ(JoyCalibration[5], 100);
    EXPECT_GE(machine_now_ns(), 45'000'000u);  // returned only after Enter
    EXPECT_TRUE(screen_contains("Calibration complete... Press <Enter>..."));
}

// Reversed corners give the same result as ordered ones, since each axis is sorted into minimum
// and maximum. Equal corners get a maximum one above the minimum, which keeps the span from being
// zero.
INSTANTIATE_TEST_SUITE_P(
    Corners, JoyCalibrate,
    ::testing::Values(
        CornerCase{"keys", 10, 20, 90, 80, false, {reads(10), reads(90), reads(20), reads(80)}},
        CornerCase{"buttons", 10, 20, 90, 80, true, {reads(10), reads(90), reads(20), reads(80)}},
        CornerCase{"reversed", 90, 80, 10, 20, false, {reads(10), reads(90), reads(20), reads(80)}},
        CornerCase{"equal",
                   50,
                   50,
                   50,
                   50,
                   false,
                   {reads(50), (int16_t)(reads(50) + 1), reads(50), (int16_t)(reads(50) + 1)}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Joy, EqualCornersNeverDivideByZero) {
    start_test_machine();
    gameport_set_stick(true, 50, 50);
    JoyCalibration[0] = reads(50);
    JoyCalibration[1] = (int16_t)(reads(50) + 1);
    gameport_set_stick(true, 51, 50);
    joy_read();
    // The span is 1 here, so the division changes nothing and each count of difference is worth
    // 100.
    EXPECT_EQ(JoyX, 100 * (reads(51) - reads(50)));
}

// All keys are queued beforehand. For the second prompt a Space first accepts the first corner,
// which must then be dropped as well. The empty queue at the end shows that the closing "press any
// key" took its key.
TEST(Joy, EscAtEitherPromptKeepsTheOldCalibration) {
    for (int prompt = 1; prompt <= 2; prompt++) {
        SCOPED_TRACE(prompt);
        start_test_machine();
        set_mode(0x0003);
        const int16_t before[6] = {11, 222, 33, 444, 100, 100};
        std::memcpy(JoyCalibration, before, sizeof before);
        gameport_set_stick(true, 60, 60);
        if (prompt == 2) bios_key_store(kSpace);
        bios_key_store(kEsc);
        bios_key_store(kSpace);  // "press any key"
        joy_calibrate();
        EXPECT_EQ(std::memcmp(JoyCalibration, before, sizeof before), 0);
        EXPECT_TRUE(screen_contains("Calibration terminated by ESC, press any key."));
        EXPECT_FALSE(bios_key_available());
    }
}

TEST(Joy, CalibrationShowsTheTextsAnd65535WithoutAStick) {
    start_test_machine();
    set_mode(0x0003);
    bios_key_store(kEsc);
    bios_key_store(kSpace);
    joy_calibrate();
    EXPECT_EQ(text_row(0).substr(0, 27), "Joystick quick calibration.");
    EXPECT_TRUE(screen_contains("variable PXV_JOYSTICK=pxxx, where xxx is the port address of your"));
    EXPECT_TRUE(screen_contains("Put joystick in upper left corner, press any key or button..."));
    // The missing stick is shown as an unsigned count, although scaling treats the same value as
    // -1.
    EXPECT_TRUE(screen_contains("65535, 65535"));
}

TEST(Joy, CalibrationScreenPutsBackPictureAndPalette) {
    struct {
        const char* name;
        uint32_t fail_size;
        bool picture_back, palette_back;
    } cases[] = {{"both kept", 0, true, true},
                 {"no room for the picture", 64000, false, true},
                 {"no room for the palette", 768, true, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_test_machine();
        // Static, because the hook is a lambda without captures and could not read an ordinary
        // local variable. It is set anew for every case.
        static uint32_t fail_size;
        fail_size = c.fail_size;
        // Refuses just the allocation of the chosen size: 64000 bytes are the 320 by 200 picture,
        // 768 the 256 palette entries of 3 bytes. Losing one must not stop the other from being
        // put back.
        heap_set_fail_hook([](uint32_t bytes) { return bytes != fail_size; });
        set_mode(0x0013);
        uint8_t* screen = pc_segment(kSegVga);
        for (int i = 0; i < 64000; i++) screen[i] = (uint8_t)(i * 7 + i / 320);
        std::vector<uint8_t> picture(screen, screen + 64000);
        std::vector<uint8_t> palette(768);
        // Palette values have 6 bits, so they are kept within 0 to 63 to compare equal when read
        // back.
        for (int i = 0; i < 768; i++) palette[i] = (uint8_t)((i * 5) & 63);
        vga_dac_set_block(0, 256, palette.data());
        uint32_t free_before = dos_farcoreleft();
        bios_key_store(kEsc);
        bios_key_store(kSpace);
        joy_calibration_screen();
        EXPECT_EQ(vga_mode(), kModeGraphics);
        EXPECT_EQ(std::memcmp(screen, picture.data(), 64000) == 0, c.picture_back);
        EXPECT_EQ(std::memcmp(vga_dac(), palette.data(), 768) == 0, c.palette_back);
        // Whatever buffers were obtained must be freed again, also when the other one was refused.
        EXPECT_EQ(dos_farcoreleft(), free_before);
    }
}
