// A level as a 16-bit sample: clamped, then rounded half away from zero, as
// std::lround does, without the library call (sound is made a sample at a time).
#pragma once
#include <algorithm>
#include <cstdint>

inline int16_t round_sample(double y) {
    const double clamped = std::clamp(y, -32768.0, 32767.0);
    auto level = static_cast<int32_t>(clamped);
    const double f = clamped - static_cast<double>(level);   // exact: |clamped| < 2^15
    if (f >= 0.5) ++level;
    else if (f <= -0.5) --level;
    return static_cast<int16_t>(level);
}
