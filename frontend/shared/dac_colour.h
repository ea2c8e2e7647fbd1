// The DAC's colours on the host. The DAC holds 6-bit components; a component v
// shows as the 8-bit (v x 255 + 31) / 63, so 0 is black and 63 full. The
// window, its screenshots and a script's shots all take their colours here.
#pragma once
#include <cstdint>

constexpr uint8_t dac_to_8bit(uint8_t v) { return static_cast<uint8_t>(((v & 63) * 255 + 31) / 63); }

// One DAC entry (three 6-bit components) as a 0xFFRRGGBB pixel.
constexpr uint32_t dac_pixel(const uint8_t* rgb6) {
    return 0xFF000000u | static_cast<uint32_t>(dac_to_8bit(rgb6[0])) << 16 |
           static_cast<uint32_t>(dac_to_8bit(rgb6[1])) << 8 | dac_to_8bit(rgb6[2]);
}

// All 256 entries of a 768-byte DAC.
inline void dac_palette(const uint8_t* dac768, uint32_t* out256) {
    for (int i = 0; i < 256; ++i) out256[i] = dac_pixel(dac768 + i * 3);
}
