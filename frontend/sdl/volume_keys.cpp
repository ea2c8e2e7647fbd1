/*
 * Steps the sound device's level on volume keys and puts a short-lived text sign over the picture
 * being presented. on_key and show only choose the text and set the end time; over does the
 * drawing, on its own copy, so the caller's pixels stay untouched. due and wait_ns go by the
 * drawn_ flag that over sets, so over has to run once more after the time is up to clear it.
 */
#include "frontend/sdl/volume_keys.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/sdl/audio.h"
#include "frontend/shared/textmode_render.h"

namespace {

constexpr int kStep = 10;
constexpr uint64_t kShownNs = 1'500'000'000;

int step_of(const SDL_Keysym& key) {
    const bool ctrl = key.mod & KMOD_CTRL;
    switch (key.scancode) {
        case SDL_SCANCODE_VOLUMEUP: return kStep;
        case SDL_SCANCODE_VOLUMEDOWN: return -kStep;
        case SDL_SCANCODE_EQUALS:
        case SDL_SCANCODE_KP_PLUS: return ctrl ? kStep : 0;
        case SDL_SCANCODE_MINUS:
        case SDL_SCANCODE_KP_MINUS: return ctrl ? -kStep : 0;
        default: return 0;
    }
}

// A framed box with the text (lines split at '\n', each cut to the picture's
// width) in the 8 x 16 font, as the paused sign is, in the picture's own
// pixels: centred near its top.
void draw_sign(uint32_t* px, int w, int h, const std::string& all) {
    std::vector<std::string> lines;
    // With <=, an empty text still gives one empty line, as does a '\n' at the end; at then passes
    // the size and the loop stops.
    for (size_t at = 0; at <= all.size();) {
        const size_t end = std::min(all.find('\n', at), all.size());
        // A picture 320 wide leaves (320 - 16) / 8 = 38 characters. The max with 0 keeps a
        // negative count from turning into a huge size_t.
        lines.push_back(all.substr(at, std::min<size_t>(end - at, static_cast<size_t>(std::max(0, (w - 16) / 8)))));
        at = end + 1;
    }
    size_t longest = 0;
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    const int sw = static_cast<int>(longest) * 8 + 16, sh = 16 * static_cast<int>(lines.size()) + 8;
    // "Volume 50" on 320 x 200 makes a box of 88 x 24 at x 116, y 16.
    const int x0 = (w - sw) / 2, y0 = std::min(h / 12, h - sh);
    // More lines than the height can hold make y0 negative, and no sign is drawn.
    if (x0 < 0 || y0 < 0) return;
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            const bool frame = x == 0 || y == 0 || x == sw - 1 || y == sh - 1;
            px[static_cast<size_t>(y0 + y) * w + x0 + x] = frame ? 0xC0C0C0 : 0x202020;
        }
    for (size_t row = 0; row < lines.size(); ++row) {
        const std::string& text = lines[row];
        const int tx = x0 + 8 + (static_cast<int>(longest - text.size()) * 8) / 2;
        const int ty = y0 + 4 + 16 * static_cast<int>(row);
        for (size_t i = 0; i < text.size(); ++i) {
            const uint8_t* g = cp437_glyph(static_cast<uint8_t>(text[i]));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x)
                    if (g[y] & (0x80 >> x))
                        px[static_cast<size_t>(ty + y) * w + tx + static_cast<int>(i) * 8 + x] = 0xFFFFFF;
        }
    }
}

}  // namespace

bool VolumeKeys::on_key(const SDL_Keysym& key, uint64_t now_ns) {
    const int step = step_of(key);
    if (!step) return false;
    audio_set_volume(audio_volume() + step);
    until_ns_ = now_ns + kShownNs;
    // An empty text makes over() read the level each time it draws, so repeated presses show the
    // current one.
    text_.clear();
    return true;
}

void VolumeKeys::show(const std::string& text, uint64_t now_ns) {
    text_ = text;
    until_ns_ = now_ns + kShownNs;
}

const uint32_t* VolumeKeys::over(const uint32_t* picture, int w, int h, const uint8_t** rows, uint64_t now_ns) {
    if (now_ns >= until_ns_) {
        if (drawn_) *rows = nullptr;  // where the sign was is drawn again
        drawn_ = false;
        return picture;
    }
    copy_.assign(picture, picture + static_cast<size_t>(w) * h);
    draw_sign(copy_.data(), w, h, text_.empty() ? "Volume " + std::to_string(audio_volume()) : text_);
    drawn_ = true;
    *rows = nullptr;
    return copy_.data();
}

uint64_t VolumeKeys::wait_ns(uint64_t now_ns) const {
    // A sign asked for but not yet drawn counts as none here; over() has to draw it first.
    if (!drawn_) return UINT64_MAX;
    return until_ns_ > now_ns ? until_ns_ - now_ns : 0;
}
