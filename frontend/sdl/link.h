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
#include <vector>

// The display state the picture is drawn from, as the machine left it.
struct ScreenFrame {
    uint8_t mode = 0x03;
    uint8_t dac[768] = {};
    uint8_t pixels[64000] = {};   // mode 13h
    uint8_t cells[4000] = {};     // text page 0 at B800h
    uint8_t mono[4000] = {};      // the monochrome screen at B000h
    uint16_t cursor_shape = 0;
    uint8_t cursor_column = 0, cursor_row = 0;
    uint64_t taken_ns = 0;        // wall time (steady clock) of the copy
};

struct InputEvent {
    enum class Kind : uint8_t { Key, MouseMove, MouseButton, Stick, StickGone, StickButton, ReleaseAll, Shot, Quit };
    Kind kind = Kind::Quit;
    uint16_t key = 0;   // set-1 key
    bool down = false;
    int a = 0, b = 0;   // mouse x, y (320 x 200) or button 0/1; stick x, y percent or button 1/2
};

struct Link {
    std::mutex mutex;
    // Machine to window: the latest changed picture.
    ScreenFrame frame;
    std::atomic<bool> frame_new{false};
    // Window to machine: input since the last service.
    std::vector<InputEvent> input;
    std::atomic<bool> input_waiting{false};

    std::atomic<bool> wake_pending{false};
    std::atomic<bool> stop{false};
    uint32_t wake_event = 0;      // SDL user event type that wakes the window thread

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
