// The desktop's controller path, driven by SDL's virtual joystick: a stick
// deflection reaches the game port's one-shot counts through the dead zone,
// the buttons fire and smart-bomb, the D-pad steers, and a pad can be
// plugged in, pulled out and plugged in again.
#include "frontend/sdl/controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/control/game.h"
#include "platform/gameport.h"
#include "tests/test_machine.h"
#include "toolkit/services/joy.h"

namespace {

class DesktopController : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
        start_test_machine();
        initonce();
        initgame();
        initlife();
    }
    void TearDown() override {
        controller_.close();
        if (pad_) SDL_JoystickClose(pad_);
        SDL_Quit();
    }

    // A virtual pad with every controller axis and button, as a player's would be.
    void attach() {
        if (pad_) SDL_JoystickClose(pad_);
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        pad_ = SDL_JoystickOpen(index_);
        ASSERT_NE(pad_, nullptr) << SDL_GetError();
        pump();
    }
    void detach() {
        SDL_JoystickClose(pad_);
        pad_ = nullptr;
        ASSERT_EQ(SDL_JoystickDetachVirtual(index_), 0) << SDL_GetError();
        pump();
    }
    // SDL's events through the controller, and what it posted into the game port.
    void pump() {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) controller_.handle(e);
        std::vector<InputEvent> posted;
        {
            std::lock_guard<std::mutex> lock(link_.mutex);
            posted.swap(link_.input);
            link_.input_waiting = false;
        }
        for (const InputEvent& in : posted) console_apply(in);
    }
    void stick(int x, int y) {
        SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(x));
        SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(y));
        pump();
    }
    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(pad_, b, down ? 1 : 0);
        pump();
    }

    Link link_;
    Controller controller_{&link_, 10};
    SDL_Joystick* pad_ = nullptr;
    int index_ = -1;
};

int Flying() {
    int n = 0;
    for (int i = 0; i < LaserMax; i++) n += LaserTable[i].flag != 0;
    return n;
}

TEST_F(DesktopController, StickDeflectionReachesTheOneShotCounts) {
    struct Case {
        int axis_x, axis_y;
        int percent_x, percent_y;   // after the 10 % dead zone
    };
    const Case cases[] = {
        {0, 0, 50, 50},
        {32767, -32768, 100, 0},
        {-32768, 32767, 0, 100},
        {3000, -3000, 50, 50},        // inside the dead zone: centred
        {16384, -16384, 72, 28},      // half way out: (50 - 10) / 90 of the rest
    };
    attach();
    ASSERT_TRUE(controller_.connected());
    for (const Case& c : cases) {
        stick(c.axis_x, c.axis_y);
        joy_sample();
        EXPECT_EQ(JoyCounts[0], gameport_reads_for(c.percent_x)) << c.axis_x;
        EXPECT_EQ(JoyCounts[1], gameport_reads_for(c.percent_y)) << c.axis_y;
    }
    // Full right and up reads past the game's thresholds.
    stick(32767, -32768);
    joy_read();
    EXPECT_GT(JoyX, 75);
    EXPECT_LT(JoyY, 25);
}

TEST_F(DesktopController, ButtonsFireAndSmartBombTheDPadSteers) {
    attach();
    JoystickOn = 1;
    Bombs = 3;
    button(SDL_CONTROLLER_BUTTON_A, true);
    joy_read();
    EXPECT_EQ(JoyButtons & 0x30, 0x20);   // button 1 down
    updatelasers();
    updatelasers();
    EXPECT_EQ(Flying(), 1);
    button(SDL_CONTROLLER_BUTTON_A, false);
    button(SDL_CONTROLLER_BUTTON_B, true);
    joy_read();
    EXPECT_EQ(JoyButtons & 0x30, 0x10);   // button 2 down
    moveship();
    EXPECT_EQ(Bombs, 2);
    button(SDL_CONTROLLER_BUTTON_B, false);
    // The D-pad pushes the stick to its edge, whatever the stick says.
    stick(0, 0);
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    joy_read();
    EXPECT_GT(JoyX, 75);
    EXPECT_LT(JoyY, 25);
    const int16_t y0 = static_cast<int16_t>(ShipY);
    moveship();
    EXPECT_GT(ShipSpeed, 0);
    EXPECT_LT(ShipY, y0);
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    joy_sample();
    EXPECT_EQ(JoyCounts[0], gameport_reads_for(50));
}

TEST_F(DesktopController, PluggedInPulledOutAndPluggedInAgain) {
    attach();
    stick(32767, 0);
    button(SDL_CONTROLLER_BUTTON_A, true);
    joy_sample();
    EXPECT_EQ(JoyCounts[0], gameport_reads_for(100));
    detach();
    EXPECT_FALSE(controller_.connected());
    // No stick on the port: the axis bits never drop, and no button is held.
    joy_sample();
    EXPECT_EQ(JoyCounts[0], 0xFFFF);
    EXPECT_EQ(JoyButtons & 0x30, 0x30);
    attach();
    EXPECT_TRUE(controller_.connected());
    joy_sample();
    EXPECT_EQ(JoyCounts[0], gameport_reads_for(50));
    stick(-32768, 0);
    joy_sample();
    EXPECT_EQ(JoyCounts[0], gameport_reads_for(0));
}

}  // namespace
