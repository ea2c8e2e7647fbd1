// The desktop's volume keys, and the sign that shows the new level (or
// another word of the front end's, such as a clip saved) over the picture
// for a moment. The level is the sound device's (audio.h): what the
// machine makes, and a --wav of it, stay as they are.
//
//   Ctrl+Minus, Ctrl+KPMinus, the keyboard's Volume Down   10 down
//   Ctrl+Equals, Ctrl+KPPlus, the keyboard's Volume Up     10 up
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

class VolumeKeys {
public:
    // A key pressed: true when it was a volume key (the front end's, not the game's).
    bool on_key(const SDL_Keysym& key, uint64_t now_ns);
    // Shows text (lines split at '\n') in the sign instead, for the same time.
    void show(const std::string& text, uint64_t now_ns);
    // The picture to present: while the sign shows, a copy with it drawn on;
    // then and once after it goes, *rows becomes nullptr (every row counts).
    const uint32_t* over(const uint32_t* picture, int w, int h, const uint8_t** rows, uint64_t now_ns);
    // The sign is drawn but its time is over: the picture needs drawing again.
    bool due(uint64_t now_ns) const { return drawn_ && now_ns >= until_ns_; }
    // Nanoseconds until then (a long time when no sign is up).
    uint64_t wait_ns(uint64_t now_ns) const;

private:
    uint64_t until_ns_ = 0;
    bool drawn_ = false;
    std::string text_;   // "" for the volume
    std::vector<uint32_t> copy_;
};
