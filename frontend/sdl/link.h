// What the machine's thread and the window's thread hand each other.
//
// The game runs on the program's main thread, as headless; SDL's windows,
// events and presentation run on a thread of their own, so waiting for the
// display's refresh never holds up machine time (and with it the sound).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/shared/console.h"

// The display state the picture is drawn from, as the console gave it.
struct ScreenFrame : ConsoleFrame {
    uint64_t taken_ns = 0;        // wall time (steady clock) of the copy
};

// A Key event with this key carries a character typed in the menus (in a, as
// the host's keyboard layout made it): the machine side types it as a script's
// "type" does, so it reaches the BIOS as that character.
constexpr uint16_t kLinkTypedKey = 0;

struct Link {
    std::mutex mutex;
    // Machine to window: the latest changed picture (each one taken by the window).
    ScreenFrame frame;
    std::atomic<bool> frame_new{false};
    // Window to machine: input since the last service.
    std::vector<InputEvent> input;
    std::atomic<bool> input_waiting{false};

    // Machine to window: the game reads keys through the BIOS (no handler of its own on INT 9).
    std::atomic<bool> bios_keys{true};

    std::atomic<bool> wake_pending{false};
    std::atomic<bool> stop{false};
    uint32_t wake_event = 0;      // SDL user event type that wakes the window thread

    // Window to machine: Shift+F12 asks for a clip. Machine to window: what
    // became of it, for the sign over the picture (guarded by mutex).
    std::atomic<bool> clip_asked{false};
    std::atomic<uint64_t> clip_shown_ns{0};   // the machine time of the picture shown at the press
    std::string sign;
    std::atomic<bool> sign_new{false};

    // Window to machine: hold still (the window lost the focus).
    std::atomic<bool> paused{false};
    std::condition_variable wake_machine;   // with mutex: input or the end of a pause

    void post(const InputEvent& e) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            input.push_back(e);
            input_waiting = true;
        }
        wake_machine.notify_one();
    }
    void set_paused(bool on) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            paused = on;
        }
        wake_machine.notify_one();
    }
};

uint64_t wall_ns();  // steady clock
