// A whole game from a game pad alone, through SDL's virtual joystick and the
// desktop's controller into a real console game: started, flown, fired,
// bombed, hyperspaced, paused and resumed, ended, a name picked letter by
// letter into the hall of fame, and the program quit with Back + Start.
// No keyboard event is made anywhere: every key the game sees is the pad's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/sdl/controller.h"
#include "frontend/shared/console.h"
#include "game/control/game.h"
#include "game/control/ship.h"
#include "platform/cpu.h"
#include "toolkit/services/hisc.h"

namespace fs = std::filesystem;

namespace {

// A plain-form table whose last slot any score beats, so the game ends in name entry.
void write_table(const fs::path& path) {
    std::string out("PXVHISC\x1a", 8);
    for (int i = 0; i < 100; ++i) {
        char rec[92] = {};
        const int32_t score = i < 99 ? 5000000 - 1000 * i : -1;
        const uint32_t date = static_cast<uint32_t>(kFixedStartTimeS);
        const uint16_t wave = static_cast<uint16_t>(i + 1);
        std::memcpy(rec, &score, 4);
        std::memcpy(rec + 4, &date, 4);
        std::memcpy(rec + 8, &wave, 2);
        std::strcpy(rec + 10, i < 99 ? "Somebody" : "Bottom");
        std::strcpy(rec + 41, "[bombs:0]");
        out.append(rec, sizeof rec);
    }
    const uint32_t plays[2] = {1, 1};
    out.append(reinterpret_cast<const char*>(plays), sizeof plays);
    std::ofstream(path, std::ios::binary) << out;
}

class PadGame : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS), 0) << SDL_GetError();
        dir_ = fs::temp_directory_path() / ("zvk-padgame-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        write_table(dir_ / "zvkhis.dat");
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
        ASSERT_GE(index_, 0) << SDL_GetError();
        pad_ = SDL_JoystickOpen(index_);
        ASSERT_NE(pad_, nullptr) << SDL_GetError();
        MachineConfig c;
        c.start_time_s = kFixedStartTimeS;
        c.echo_console = false;
        c.grants = {false, false, false};
        c.environment = {"USER=tester"};
        c.directory = dir_.string();
        console_.power_on(c);
        pump();
        ASSERT_TRUE(controller_.connected());
    }
    void TearDown() override {
        controller_.close();
        if (pad_) SDL_JoystickClose(pad_);
        SDL_Quit();
        fs::remove_all(dir_);
    }
    // The desktop's two halves in one: the machine says how it reads keys, the
    // pad's events become keys, and they reach the devices between service points.
    void pump() {
        link_.bios_keys = pc_keyboard_vector_is_bios();
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PollEvent(&e)) controller_.handle(e);
        std::vector<InputEvent> posted;
        {
            std::lock_guard<std::mutex> lock(link_.mutex);
            posted.swap(link_.input);
            link_.input_waiting = false;
        }
        for (const InputEvent& in : posted) {
            if (in.kind == InputEvent::Kind::Key) keys_.push_back(in.key);
            console_apply(in);
        }
    }
    // Ticks of game time, the pad read before each; false once the program ended.
    bool run(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            pump();
            if (!console_.advance(console_.tick_start_ns(console_.tick() + 1))) return false;
            if (HyperLast) hyperspaced_ = true;
        }
        return true;
    }
    bool press(SDL_GameControllerButton b, int ticks = 2) {
        SDL_JoystickSetVirtualButton(pad_, b, 1);
        if (!run(ticks)) return false;
        SDL_JoystickSetVirtualButton(pad_, b, 0);
        return run(2);
    }

    fs::path dir_;
    Link link_;
    // The standard layout, with the player's own line for the game-over key.
    Controller controller_{&link_, 10, controller_layout({"R F10"})};
    Console console_;
    SDL_Joystick* pad_ = nullptr;
    int index_ = -1;
    std::vector<uint16_t> keys_;
    bool hyperspaced_ = false;
};

int Flying() {
    int n = 0;
    for (int i = 0; i < LaserMax; i++) n += LaserTable[i].flag != 0;
    return n;
}

TEST_F(PadGame, AWholeGameFromThePadAlone) {
    ASSERT_TRUE(run(5));
    EXPECT_TRUE(pc_keyboard_vector_is_bios());   // the title reads keys through the BIOS
    ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_START));   // Enter: a game
    ASSERT_TRUE(run(15));
    ASSERT_FALSE(pc_keyboard_vector_is_bios()) << "no game started";

    // Flown with the stick, fired, bombed and hyperspaced.
    const int16_t y0 = ShipY;
    SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    ASSERT_TRUE(run(6));
    SDL_JoystickSetVirtualAxis(pad_, SDL_CONTROLLER_AXIS_LEFTY, 0);
    EXPECT_LT(ShipY, y0);
    SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_A, 1);
    ASSERT_TRUE(run(2));
    EXPECT_GT(Flying(), 0);
    SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_A, 0);
    const uint16_t bombs = Bombs;
    ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(Bombs, bombs - 1);
    ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_X));
    EXPECT_TRUE(hyperspaced_);

    // Start pauses (P, the game's handler in) and resumes (Enter, the pause reads the BIOS).
    ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_START));
    ASSERT_TRUE(run(5));
    EXPECT_TRUE(pc_keyboard_vector_is_bios()) << "not paused";
    ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_START));
    ASSERT_TRUE(run(5));
    EXPECT_FALSE(pc_keyboard_vector_is_bios()) << "not resumed";

    // Game over, the congratulations, and a name: "bad", picked with North, each letter taken by Right.
    ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 3));
    ASSERT_TRUE(run(45));
    ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_A));
    ASSERT_TRUE(run(15));
    for (int steps : {2, 1, 4}) {
        for (int i = 0; i < steps; ++i) ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_Y));
        ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    }
    ASSERT_TRUE(press(SDL_CONTROLLER_BUTTON_START));   // Enter
    ASSERT_TRUE(run(30));
    bool named = false;
    for (int i = 0; HighScoreTable && i < HighScoreMax; ++i) named |= std::strcmp(HighScoreTable[i].name, "bad") == 0;
    EXPECT_TRUE(named) << "no entry named bad";

    // Back held, Start: Esc, until the program ends.
    bool ended = false;
    for (int i = 0; i < 6 && !ended; ++i) {
        SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_BACK, 1);
        ended = !run(2);
        if (!ended) ended = !press(SDL_CONTROLLER_BUTTON_START);
        SDL_JoystickSetVirtualButton(pad_, SDL_CONTROLLER_BUTTON_BACK, 0);
        if (!ended) ended = !run(20);
    }
    EXPECT_TRUE(ended) << "the program did not quit";
    // Only the pad's keys, and no F1 from the Backs that quit.
    EXPECT_EQ(std::count(keys_.begin(), keys_.end(), uint16_t{0x3B}), 0);
}

}  // namespace
